#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/callbacks.h"
#include "inspect/records.h"

namespace split {

// The records a split shares between its planner, its runner, the split commands and the
// split report writer. Plain values; the field order is the order of the report's keys.

/// The pages one output file takes from one source file.
struct SourceSelection {
  std::string SourceFile;      ///< the PDF the pages come from (the merged file or the single input)
  std::vector<int64_t> Pages;  ///< 1-based page numbers in output order; empty for a copy
  bool CopyFile = false;       ///< the output is a byte copy of SourceFile; Pages unused
};

/// One input of a merged source: its path and how many pages it gave, in input order.
struct MergedInput {
  std::string Path;
  int64_t Pages = 0;
};

/// One output file to produce.
struct SplitJob {
  std::string OutputPath;  ///< output folder joined with the output name
  std::string Mode;        ///< "range", "format" or "copy" (a byte copy of the whole source)
  std::string FormatName;  ///< shared by all pages of the file, as the analysis named it
  int64_t PageCount = 0;
  int64_t MergedPageStart = 0;  ///< first merged page of a range; 0 in formats mode
  int64_t MergedPageEnd = 0;    ///< last merged page of a range; 0 in formats mode
  std::vector<SourceSelection> SourceSelections;  ///< the planner gives exactly one
  std::string Color;       ///< with colour detection "Yes" or "No" for all its pages, else empty
  double ColorCost = 0;    ///< its pages' colour prices, summed to the cent
  double BWCost = 0;       ///< its pages' black-and-white prices, summed to the cent
  double PrintCost = 0;    ///< its pages' prices as printed (colour detection), summed
};

/// One produced file, as the split report lists it.
struct ItemReport {
  std::string OutputFile;  ///< file-name part of the job's OutputPath, as written
  std::string FormatName;
  std::string Std;         ///< "Yes" for a settings format, else "No"
  int64_t PageCount = 0;
  double WidthMM = 0;      ///< shorter side of the format
  double HeightMM = 0;     ///< longer side of the format
  std::string Roll;        ///< left out of the JSON form when empty
  std::string Color;       ///< with colour detection "Yes" or "No", else empty (and left out)
  // Shown in the workbook only; the CSV and JSON forms do not carry them.
  std::string MergedPages;  ///< the merged pages it holds, as "1-3, 7"
  double ColorCost = 0;     ///< its pages' colour prices, summed to the cent
  double BWCost = 0;        ///< its pages' black-and-white prices, summed to the cent
  double PrintCost = 0;     ///< with colour detection the price as printed, else 0
};

/// The result of one split.
struct Report {
  std::string Mode;  ///< "split-ranges" or "split-formats"
  /// File-name parts of the inputs as given, in input order (never the merged temporary
  /// file); absent is written as null in the JSON form.
  std::optional<std::vector<std::string>> SourceFiles;
  int64_t TotalPages = 0;       ///< sum of the jobs' page counts
  int64_t TotalDurationMS = 0;  ///< merge, planning and all jobs, whole milliseconds
  std::vector<ItemReport> Items;  ///< one per job, in job order
  /// The inputs left out because they could not be read, in input order; absent unless
  /// unreadable inputs are skipped.
  std::optional<std::vector<inspect::SkippedFile>> Skipped;
};

/// What lookupFormatMeta tells about a format name.
struct formatMeta {
  double WidthMM = 0;   ///< shorter side
  double HeightMM = 0;  ///< longer side
  std::string Std;      ///< "Yes" or "No"
  std::string Roll;     ///< trimmed; empty unless the settings ask for rolls
};

/// Called once per job from the workers, concurrently: `done` jobs of `total` finished,
/// `label` the output file's name. Empty: not called.
using ProgressFunc = base::ProgressFunc;

/// Called with an output file's name and the time its job took, concurrently from the
/// workers, and once with "split-ranges total" / "split-formats total". Empty: not called.
using TimingFunc = base::TimingFunc;

}  // namespace split
