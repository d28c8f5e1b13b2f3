#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "inspect/records.h"
#include "report/csv_writer.h"

namespace report {

/// Writes the analysis `result` to `path` as `format` "csv" (Excel, Windows-1251), "json"
/// or "xlsx" (an Excel workbook, workbook.h), in `mode` "full" (summary, ranges, pages) or
/// "short" (summary only). Format and mode are compared exactly. Errors: "unsupported output format: <format>" and
/// "unsupported report mode: <mode>" leave any file at `path` untouched, as does a real
/// that JSON cannot hold (NaN, infinity) and a CSV character outside Windows-1251 (the
/// converter's "encoding: ..." error). The file is written as every output is
/// (base::WriteAtomically): complete under its name or not there, a previous report kept
/// on any failure; errors about the file name it ("create \"out/x.csv\": ...").
base::Result<void> Write(std::string_view format, const std::string& path,
                         std::string_view mode, const inspect::Result& result);

/// The JSON form of Write. The whole text is encoded before the file is created.
base::Result<void> writeJSON(const std::string& path, std::string_view mode,
                             const inspect::Result& result);

/// The CSV form of Write. The mode is checked before the file is created.
base::Result<void> writeCSV(const std::string& path, std::string_view mode,
                            const inspect::Result& result);

/// The pages' source file names, trimmed of Unicode White_Space, without blanks and
/// without repeats (compared exactly), in the order of first appearance.
std::vector<std::string> sourceFilesFromPages(const std::vector<inspect::PageRecord>& pages);

/// The summary section: title, the source files record (only when `sourceFiles` is not
/// empty), the total, the header and one row per item.
void writeSummarySection(ExcelCSVWriter& w, const inspect::Summary& summary,
                         const std::vector<std::string>& sourceFiles);

/// The ranges section: title, header and one row per range.
void writeRangesSection(ExcelCSVWriter& w, const std::vector<inspect::RangeRecord>& ranges);

/// The section of the inputs left out (only when they are skipped): an empty line, title
/// "skipped", header "source_file;reason" and one row per file. Last in the file.
void writeSkippedSection(ExcelCSVWriter& w, const std::vector<inspect::SkippedFile>& skipped);

/// The pages section: title, header and one row per page, the file name as recorded.
void writePagesSection(ExcelCSVWriter& w, const std::vector<inspect::PageRecord>& pages);

}  // namespace report
