/*
 * Turns a split report into a file in the format the caller names. JSON is built in memory and
 * handed over as finished bytes, while CSV is streamed through a converting writer inside the
 * atomic write's callback. In both, an encoding error comes back before the new content can
 * replace an existing file. The two forms differ on empty data: JSON keeps a null or empty source
 * list that CSV drops.
 */
#include "report/split_report.h"

#include <vector>

#include "base/atomic_output.h"
#include "report/csv_numbers.h"
#include "report/analysis_report.h"
#include "report/csv_writer.h"
#include "report/json_writer.h"
#include "report/output_file.h"
#include "report/workbook.h"

namespace report {

base::Result<void> WriteSplit(std::string_view format, const std::string& path,
                              const split::Report& report) {
  if (format == "csv") return writeSplitCSV(path, report);
  if (format == "json") return writeSplitJSON(path, report);
  if (format == "xlsx") return writeSplitXLSX(path, report);
  // Reached before any path is touched, so "CSV" in capitals fails here and leaves an existing
  // file alone.
  return base::Fail("unsupported output format: " + std::string(format));
}

base::Result<void> writeSplitJSON(const std::string& path, const split::Report& report) {
  JSONWriter w;
  w.BeginObject();
  w.StringMember("mode", report.Mode);
  w.Key("source_files");
  w.StringList(report.SourceFiles);
  w.IntMember("total_pages", report.TotalPages);
  w.IntMember("total_duration_ms", report.TotalDurationMS);
  w.Key("items");
  w.BeginArray();
  for (const split::ItemReport& item : report.Items) {
    w.BeginObject();
    w.StringMember("output_file", item.OutputFile);
    w.StringMember("format_name", item.FormatName);
    w.StringMember("std", item.Std);
    w.IntMember("page_count", item.PageCount);
    w.DoubleMember("width_mm", item.WidthMM);
    w.DoubleMember("height_mm", item.HeightMM);
    // Empty roll and color are left out item by item, so objects in one array may have different
    // keys, unlike CSV rows.
    if (!item.Roll.empty()) w.StringMember("roll", item.Roll);
    if (!item.Color.empty()) w.StringMember("color", item.Color);
    w.EndObject();
  }
  w.EndArray();
  // Tests presence, not size: a present but empty list still gives "skipped_files": [].
  if (report.Skipped) {
    w.Key("skipped_files");
    w.BeginArray();
    for (const inspect::SkippedFile& f : *report.Skipped) {
      w.BeginObject();
      w.StringMember("source_file", f.SourceFile);
      w.StringMember("reason", f.Reason);
      w.EndObject();
    }
    w.EndArray();
  }
  w.EndObject();
  // Encoded whole before the file is created, so a real JSON cannot hold leaves an
  // existing report as it was.
  auto text = w.Finish();
  if (!text) return std::unexpected(text.error());
  return writeOutputFile(path, *text);
}

base::Result<void> writeSplitCSV(const std::string& path, const split::Report& report) {
  // This form does not go through writeOutputFile, so it has to make the same check itself before
  // writing.
  if (auto free = base::RefuseIfHeldByAnother(path); !free) return free;
  return base::WriteAtomically(path, [&](std::FILE* file) -> base::Result<void> {
    auto w = newExcelCSVWriter(file);
    if (!w) return std::unexpected(w.error());
    (*w)->WriteRecord({"mode", report.Mode});
    // An absent list and an empty one both leave the row out.
    if (report.SourceFiles && !report.SourceFiles->empty()) {
      std::vector<std::string> record = {"source_files"};
      record.insert(record.end(), report.SourceFiles->begin(), report.SourceFiles->end());
      (*w)->WriteRecord(record);
    }
    (*w)->WriteRecord({"total_pages", itoa(report.TotalPages)});
    (*w)->WriteRecord({"total_duration_ms", itoa(report.TotalDurationMS)});
    (*w)->WriteRecord({});
    (*w)->WriteRecord({"items"});
    // The first item decides for the whole table. Header and rows test this one flag, so each has
    // 7 fields without color or 8 with it.
    const bool color = !report.Items.empty() && !report.Items.front().Color.empty();
    std::vector<std::string> header = {"output_file", "format_name", "std", "page_count",
                                       "width_mm",    "height_mm",   "roll"};
    if (color) header.push_back("color");
    (*w)->WriteRecord(header);
    for (const split::ItemReport& item : report.Items) {
      // The order must match the header above. An empty roll still takes its field, which keeps a
      // color value in the eighth column.
      std::vector<std::string> record = {item.OutputFile,  item.FormatName,   item.Std,
                                         itoa(item.PageCount), fi(item.WidthMM), fi(item.HeightMM),
                                         item.Roll};
      if (color) record.push_back(item.Color);
      (*w)->WriteRecord(record);
    }
    if (report.Skipped) writeSkippedSection(**w, *report.Skipped);
    // Results of the single records are not looked at; an error such as a character outside the
    // code page is returned here and makes the atomic write fail.
    return (*w)->Finish();
  });
}

}  // namespace report
