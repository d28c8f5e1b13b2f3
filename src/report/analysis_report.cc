/*
 * Turns one finished analysis result into a report file, choosing the form by an exact format
 * name. The JSON text is completed in memory and only then handed to the file, while the CSV
 * sections stream through one writer inside an atomic write whose outcome is that writer's Finish.
 * Both take totals and costs as recorded and add nothing up themselves. JSON puts the summary
 * after pages and ranges, CSV puts it first, and both end with the skipped inputs when the result
 * carries that list.
 */
#include "report/analysis_report.h"

#include <algorithm>

#include "base/atomic_output.h"
#include "base/text.h"
#include "report/csv_numbers.h"
#include "report/json_writer.h"
#include "report/output_file.h"
#include "report/workbook.h"

namespace report {
namespace {

// An exact match without trimming or case folding, so "Full" and " short" are refused.
bool knownMode(std::string_view mode) { return mode == "full" || mode == "short"; }

base::Result<void> unsupportedMode(std::string_view mode) {
  return base::Fail("unsupported report mode: " + std::string(mode));
}

// Members appear in the order of these calls and the tests compare the text byte for byte, so
// moving a line changes the format. Reals go out unrounded: a width of 209.9 stays 209.9 where the
// CSV shows 210.
void encodePage(JSONWriter& w, const inspect::PageRecord& p) {
  w.BeginObject();
  w.StringMember("source_file", p.SourceFile);
  w.IntMember("source_page", p.SourcePage);
  w.IntMember("merged_page", p.MergedPage);
  w.DoubleMember("width_mm", p.WidthMM);
  w.DoubleMember("height_mm", p.HeightMM);
  w.StringMember("format_name", p.FormatName);
  w.StringMember("std", p.Std);
  w.DoubleMember("color_cost", p.ColorCost);
  w.DoubleMember("bw_cost", p.BWCost);
  // An empty roll drops the key; the CSV keeps its column and leaves the field empty.
  if (!p.Roll.empty()) w.StringMember("roll", p.Roll);
  // Color and print cost appear together or not at all, so a page without a color does not show a
  // print cost of 0.
  if (!p.Color.empty()) {
    w.StringMember("color", p.Color);
    w.DoubleMember("print_cost", p.PrintCost);
  }
  w.EndObject();
}

void encodeRange(JSONWriter& w, const inspect::RangeRecord& r) {
  w.BeginObject();
  w.IntMember("merged_page_start", r.MergedPageStart);
  w.IntMember("merged_page_end", r.MergedPageEnd);
  w.IntMember("page_count", r.PageCount);
  w.StringMember("format_name", r.FormatName);
  w.DoubleMember("width_mm", r.WidthMM);
  w.DoubleMember("height_mm", r.HeightMM);
  w.StringMember("std", r.Std);
  w.DoubleMember("color_cost", r.ColorCost);
  w.DoubleMember("bw_cost", r.BWCost);
  if (!r.Roll.empty()) w.StringMember("roll", r.Roll);
  // Each range decides by its own Color, unlike the CSV section, where the first range decides for
  // all rows.
  if (!r.Color.empty()) {
    w.StringMember("color", r.Color);
    w.DoubleMember("print_cost", r.PrintCost);
  }
  w.EndObject();
}

void encodeSummary(JSONWriter& w, const inspect::Summary& s) {
  w.BeginObject();
  w.IntMember("total_pages", s.TotalPages);
  w.Key("items");
  w.BeginArray();
  for (const inspect::SummaryRecord& item : s.Items) {
    w.BeginObject();
    w.StringMember("format_name", item.FormatName);
    w.IntMember("page_count", item.PageCount);
    w.DoubleMember("width_mm", item.WidthMM);
    w.DoubleMember("height_mm", item.HeightMM);
    w.StringMember("std", item.Std);
    w.DoubleMember("color_cost", item.ColorCost);
    w.DoubleMember("bw_cost", item.BWCost);
    if (!item.Roll.empty()) w.StringMember("roll", item.Roll);
    w.DoubleMember("total_area_m2", item.TotalAreaM2);
    // The flag of the whole summary decides here, not the item's own Color, so all items of one
    // report have the same color keys, even an item whose color is empty.
    if (s.ColorDetected) {
      w.StringMember("color", item.Color);
      w.DoubleMember("print_cost", item.PrintCost);
    }
    w.EndObject();
  }
  w.EndArray();
  if (s.ColorDetected) w.DoubleMember("total_print_cost", s.TotalPrintCost);
  w.EndObject();
}

// Writes the key as well as the array, so it has to be called while the surrounding object is
// open, between two complete members.
void encodeSkipped(JSONWriter& w, const std::vector<inspect::SkippedFile>& skipped) {
  w.Key("skipped_files");
  w.BeginArray();
  for (const inspect::SkippedFile& f : skipped) {
    w.BeginObject();
    w.StringMember("source_file", f.SourceFile);
    w.StringMember("reason", f.Reason);
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace

void writeSkippedSection(ExcelCSVWriter& w, const std::vector<inspect::SkippedFile>& skipped) {
  // This section brings its own separating line, while writeCSV writes the one before ranges and
  // pages.
  w.WriteRecord({});
  w.WriteRecord({"skipped"});
  w.WriteRecord({"source_file", "reason"});
  for (const inspect::SkippedFile& f : skipped) w.WriteRecord({f.SourceFile, f.Reason});
}

base::Result<void> Write(std::string_view format, const std::string& path,
                         std::string_view mode, const inspect::Result& result) {
  // The format is tested before the mode, so "xml" with mode "Full" reports the format.
  if (format == "csv") return writeCSV(path, mode, result);
  if (format == "json") return writeJSON(path, mode, result);
  if (format == "xlsx") return writeXLSX(path, mode, result);
  return base::Fail("unsupported output format: " + std::string(format));
}

base::Result<void> writeJSON(const std::string& path, std::string_view mode,
                             const inspect::Result& result) {
  // Checked and encoded before the file is created, so that neither a wrong mode nor a
  // real JSON cannot hold empties a report that is already there.
  if (!knownMode(mode)) return unsupportedMode(mode);
  JSONWriter w;
  w.BeginObject();
  // Short mode leaves these keys out altogether, while an empty result in full mode still gets
  // "pages": [] and "ranges": [].
  if (mode == "full") {
    // A duration of 0 is left out, not written as 0.
    if (result.DurationMS != 0) w.IntMember("duration_ms", result.DurationMS);
    w.Key("pages");
    w.BeginArray();
    for (const inspect::PageRecord& p : result.Pages) encodePage(w, p);
    w.EndArray();
    w.Key("ranges");
    w.BeginArray();
    for (const inspect::RangeRecord& r : result.Ranges) encodeRange(w, r);
    w.EndArray();
  }
  w.Key("summary");
  encodeSummary(w, result.Summary);
  // The presence of the list decides, not its length: an empty list still gives an empty
  // "skipped_files" array, in both modes.
  if (result.Skipped) encodeSkipped(w, *result.Skipped);
  w.EndObject();
  // The encoders return nothing, so a value such as NaN comes to light only here, before
  // writeOutputFile is reached.
  auto text = w.Finish();
  if (!text) return std::unexpected(text.error());
  return writeOutputFile(path, *text);
}

base::Result<void> writeCSV(const std::string& path, std::string_view mode,
                            const inspect::Result& result) {
  if (!knownMode(mode)) return unsupportedMode(mode);
  // Asked before the atomic write starts, so a file held by another program ends the call with
  // nothing written.
  if (auto free = base::RefuseIfHeldByAnother(path); !free) return free;
  // The callback captures by reference and so relies on being run before this call returns.
  return base::WriteAtomically(path, [&](std::FILE* file) -> base::Result<void> {
    auto w = newExcelCSVWriter(file);
    if (!w) return std::unexpected(w.error());
    // The names are gathered from the pages in short mode too, although the pages themselves are
    // not listed then.
    writeSummarySection(**w, result.Summary, sourceFilesFromPages(result.Pages));
    if (mode == "full") {
      (*w)->WriteRecord({});
      writeRangesSection(**w, result.Ranges);
      (*w)->WriteRecord({});
      writePagesSection(**w, result.Pages);
    }
    if (result.Skipped) writeSkippedSection(**w, *result.Skipped);
    // The record calls above are not checked one by one. Finish's result becomes the callback's,
    // so a character outside the code page fails the whole write here.
    return (*w)->Finish();
  });
}

std::vector<std::string> sourceFilesFromPages(const std::vector<inspect::PageRecord>& pages) {
  std::vector<std::string> names;
  for (const inspect::PageRecord& p : pages) {
    // The view points into the page's own string; emplace_back copies it, so the returned names do
    // not depend on `pages`.
    std::string_view name = base::TrimSpace(p.SourceFile);
    // The linear search keeps the order of first appearance without a second container; its cost
    // grows with pages times distinct names.
    if (name.empty() || std::find(names.begin(), names.end(), name) != names.end()) continue;
    names.emplace_back(name);
  }
  return names;
}

void writeSummarySection(ExcelCSVWriter& w, const inspect::Summary& summary,
                         const std::vector<std::string>& sourceFiles) {
  w.WriteRecord({"summary"});
  if (!sourceFiles.empty()) {
    std::vector<std::string> record = {"source_files"};
    record.insert(record.end(), sourceFiles.begin(), sourceFiles.end());
    w.WriteRecord(record);
  }
  // Taken from the summary, not counted from pages or items.
  w.WriteRecord({"total_pages", itoa(summary.TotalPages)});
  std::vector<std::string> header = {"format_name", "page_count", "width_mm", "height_mm",
                                     "std",         "color_cost", "bw_cost",  "roll",
                                     "total_area_m2"};
  // Header and rows test the same flag, so both have 9 fields without color and 11 with it.
  if (summary.ColorDetected) header.insert(header.end(), {"color", "print_cost"});
  w.WriteRecord(header);
  for (const inspect::SummaryRecord& s : summary.Items) {
    // The `fi` fields are whole numbers with halves going to the even neighbor, as the tests show:
    // 12.5 gives 12, 2.5 gives 2 and 1.5 gives 2. The area keeps two decimals and a decimal comma,
    // "0,19".
    std::vector<std::string> record = {s.FormatName, itoa(s.PageCount), fi(s.WidthMM),
                                       fi(s.HeightMM), s.Std,           fi(s.ColorCost),
                                       fi(s.BWCost),   s.Roll,          f2CSV(s.TotalAreaM2)};
    if (summary.ColorDetected) record.insert(record.end(), {s.Color, fi(s.PrintCost)});
    w.WriteRecord(record);
  }
  if (summary.ColorDetected) w.WriteRecord({"total_print_cost", fi(summary.TotalPrintCost)});
}

void writeRangesSection(ExcelCSVWriter& w, const std::vector<inspect::RangeRecord>& ranges) {
  w.WriteRecord({"ranges"});
  // The first range decides for the whole section, so that the header and all rows have the same
  // number of fields. Without ranges the plain header is written alone.
  const bool color = !ranges.empty() && !ranges.front().Color.empty();
  std::vector<std::string> header = {"merged_page_start", "merged_page_end", "page_count",
                                     "format_name",       "width_mm",        "height_mm",
                                     "std",               "color_cost",      "bw_cost",
                                     "roll"};
  if (color) header.insert(header.end(), {"color", "print_cost"});
  w.WriteRecord(header);
  for (const inspect::RangeRecord& r : ranges) {
    std::vector<std::string> record = {itoa(r.MergedPageStart), itoa(r.MergedPageEnd),
                                       itoa(r.PageCount),       r.FormatName,
                                       fi(r.WidthMM),           fi(r.HeightMM),
                                       r.Std,                   fi(r.ColorCost),
                                       fi(r.BWCost),            r.Roll};
    if (color) record.insert(record.end(), {r.Color, fi(r.PrintCost)});
    w.WriteRecord(record);
  }
}

void writePagesSection(ExcelCSVWriter& w, const std::vector<inspect::PageRecord>& pages) {
  w.WriteRecord({"pages"});
  // Decided by the first page, as the ranges section does by its first range.
  const bool color = !pages.empty() && !pages.front().Color.empty();
  std::vector<std::string> header = {"source_file", "source_page", "merged_page", "width_mm",
                                     "height_mm",   "format_name", "std",         "color_cost",
                                     "bw_cost",     "roll"};
  if (color) header.insert(header.end(), {"color", "print_cost"});
  w.WriteRecord(header);
  for (const inspect::PageRecord& p : pages) {
    // The name goes out untrimmed here, so it can differ from its entry in the source_files
    // record.
    std::vector<std::string> record = {p.SourceFile,    itoa(p.SourcePage), itoa(p.MergedPage),
                                       fi(p.WidthMM),   fi(p.HeightMM),     p.FormatName,
                                       p.Std,           fi(p.ColorCost),    fi(p.BWCost),
                                       p.Roll};
    if (color) record.insert(record.end(), {p.Color, fi(p.PrintCost)});
    w.WriteRecord(record);
  }
}

}  // namespace report
