#pragma once

#include <vector>

#include "inspect/records.h"

namespace inspect {

/// The runs of consecutive pages of one kind, in merged order. A page joins the current run
/// when its FormatName, Std and Roll equal the run's (byte for byte) and both its sides are
/// sameSize as those of the run's first page; costs are plain sums. No pages, no runs.
std::vector<RangeRecord> buildRanges(const std::vector<PageRecord>& pages);

}  // namespace inspect
