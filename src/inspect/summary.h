#pragma once

#include <vector>

#include "config/config.h"
#include "inspect/numbers.h"
#include "inspect/records.h"

namespace inspect {

/// The totals per group of pages with equal FormatName, Std and Roll (byte for byte), in
/// summaryBefore order. Costs are plain sums; TotalAreaM2 is round2 of the summed page areas
/// ((w x h) / 1e6 each). `cfg` may be null.
Summary buildSummary(const std::vector<PageRecord>& pages, const config::Config* cfg);

/// The sizes shown for the group that page `p` opens, as H (longer) and W (shorter) in mm:
/// the nominal sides of the settings format named p.FormatName when p is standard and such a
/// format exists (the first of that name), otherwise p's own measured sides.
HW summaryDims(const PageRecord& p, const config::Config* cfg);

/// The order of summary items: standard before non-standard, then smaller area (H x W),
/// smaller height, smaller width, then by FormatName and, for equal names, by Roll. Texts
/// compare as unsigned bytes, a prefix first ("A3" < "A4" < "a4" < "А4" in Cyrillic).
bool summaryBefore(const SummaryRecord& a, const SummaryRecord& b);

}  // namespace inspect
