#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "split/records.h"

namespace report {

/// Writes the split `report` to `path` as `format` "csv" (Excel, Windows-1251, the chain
/// of csv_writer.h), "json" (the text form of json_writer.h) or "xlsx" (an Excel workbook,
/// workbook.h), always whole. The format
/// is compared exactly. Errors as Write of analysis_report.h: "unsupported output format:
/// <format>", the CSV converter's "encoding: ..." error and a real JSON cannot hold leave
/// any file at `path` untouched, as does any failure of the write itself.
base::Result<void> WriteSplit(std::string_view format, const std::string& path,
                              const split::Report& report);

/// The JSON form: "mode", "source_files" (null when absent), "total_pages",
/// "total_duration_ms" (also when 0) and "items", each item without "roll" when it is empty.
base::Result<void> writeSplitJSON(const std::string& path, const split::Report& report);

/// The CSV form: mode, source files (only when there are some), total pages, duration, an
/// empty line, "items", the header and one row per item; sizes as whole numbers.
base::Result<void> writeSplitCSV(const std::string& path, const split::Report& report);

}  // namespace report
