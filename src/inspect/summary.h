#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/config.h"
#include "inspect/numbers.h"
#include "inspect/records.h"

namespace inspect {

/// The key that puts pages and ranges into one format group: FormatName, Std, Roll and
/// Color (empty unless colour is detected), equal when all the texts are equal byte for byte
/// (case and blanks count). The summary, the split by format and the outline of a joined
/// file all group by it.
struct GroupKey {
  std::string FormatName;
  std::string Std;
  std::string Roll;
  std::string Color;
  bool operator==(const GroupKey&) const = default;
};

struct GroupKeyHash {
  std::size_t operator()(const GroupKey& k) const;
};

inline GroupKey GroupKeyOf(const PageRecord& p) { return {p.FormatName, p.Std, p.Roll, p.Color}; }
inline GroupKey GroupKeyOf(const RangeRecord& r) { return {r.FormatName, r.Std, r.Roll, r.Color}; }

/// The totals per group of pages with equal FormatName, Std and Roll (byte for byte), in
/// summaryBefore order. Costs are plain sums; TotalAreaM2 is round2 of the summed page areas
/// ((w x h) / 1e6 each). `cfg` may be null.
Summary buildSummary(const std::vector<PageRecord>& pages, const config::Config* cfg);

/// The sizes shown for the group that page `p` opens, as H (longer) and W (shorter) in mm:
/// the nominal sides of the settings format named p.FormatName when p is standard and such a
/// format exists (the first of that name), otherwise p's own measured sides.
HW summaryDims(const PageRecord& p, const config::Config* cfg);

/// The order of summary items: standard before non-standard, then smaller area (H x W),
/// smaller height, smaller width, then by FormatName and, for equal names, by Roll, then
/// colour before black and white. Texts
/// compare as unsigned bytes, a prefix first ("A3" < "A4" < "a4" < "А4" in Cyrillic).
bool summaryBefore(const SummaryRecord& a, const SummaryRecord& b);

}  // namespace inspect
