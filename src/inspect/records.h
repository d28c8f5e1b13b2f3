#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inspect {

// The records of one analysis. Sizes are millimetres rounded to 0.1 with WidthMM never
// greater than HeightMM, areas square metres, costs in the currency of the settings' prices.
// The field order is the order of the keys in the JSON report.

/// One page of one input file.
struct PageRecord {
  std::string SourceFile;   ///< last element of the input file's path
  int64_t SourcePage = 0;   ///< 1-based page number within that file
  int64_t MergedPage = 0;   ///< 1-based page number over all inputs; 0 until numbered
  double WidthMM = 0;       ///< shorter side
  double HeightMM = 0;      ///< longer side
  std::string FormatName;   ///< matched format's name as written, or "WxH" from the size
  std::string Std;          ///< "Yes" when a settings format matched, else "No"
  double ColorCost = 0;
  double BWCost = 0;
  std::string Roll;         ///< matched format's roll when AddRollSize is on, else empty
  std::string Color;        ///< with colour detection "Yes" (prints in colour) or "No", else empty
  double PrintCost = 0;     ///< with colour detection ColorCost or BWCost by Color, else 0
};

/// A run of consecutive merged pages of one kind.
struct RangeRecord {
  int64_t MergedPageStart = 0;
  int64_t MergedPageEnd = 0;
  int64_t PageCount = 0;
  std::string FormatName;
  double WidthMM = 0;       ///< of the run's first page
  double HeightMM = 0;      ///< of the run's first page
  std::string Std;
  double ColorCost = 0;     ///< plain sum, not rounded
  double BWCost = 0;        ///< plain sum, not rounded
  std::string Roll;
  std::string Color;        ///< as its pages' (a run never mixes colour and black and white)
  double PrintCost = 0;     ///< sum rounded to 0.01
};

/// Totals of the pages with equal FormatName, Std, Roll and Color.
struct SummaryRecord {
  std::string FormatName;
  int64_t PageCount = 0;
  double WidthMM = 0;       ///< nominal size of the settings format, or the group's first page
  double HeightMM = 0;
  std::string Std;
  double ColorCost = 0;     ///< plain sum, not rounded
  double BWCost = 0;        ///< plain sum, not rounded
  std::string Roll;
  double TotalAreaM2 = 0;   ///< rounded to 0.01
  std::string Color;        ///< as its pages'
  double PrintCost = 0;     ///< sum rounded to 0.01
};

struct Summary {
  int64_t TotalPages = 0;
  std::vector<SummaryRecord> Items;
  bool ColorDetected = false;  ///< the pages carry Color
  double TotalPrintCost = 0;   ///< sum of every page's PrintCost, rounded to 0.01
};

/// An input left out of the analysis because it could not be read (only when asked to
/// skip such files).
struct SkippedFile {
  std::string SourceFile;  ///< the input's path as given
  std::string Reason;      ///< why it was not read: "is empty", "needs a password", ...
};

/// The outcome of one analysis.
struct Result {
  int64_t DurationMS = 0;   ///< reading and numbering the pages, whole milliseconds
  std::vector<PageRecord> Pages;
  std::vector<RangeRecord> Ranges;
  inspect::Summary Summary;
  /// The inputs left out, in input order; absent unless unreadable inputs are skipped.
  std::optional<std::vector<SkippedFile>> Skipped;
};

}  // namespace inspect
