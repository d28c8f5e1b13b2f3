#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace split {

// Page lists of a job: 1-based page numbers in output order.

/// `pages` without numbers of 0 or less and without a number equal to the last one taken;
/// not sorted, later repeats stay: 3 3 0 4 -1 4 5 3 gives 3 4 5 3.
std::vector<int64_t> normalizedPages(const std::vector<int64_t>& pages);

/// `pages` without adjacent repeats: the first number and each that differs from the one
/// before it.
std::vector<int64_t> dedupeSorted(std::vector<int64_t> pages);

/// The page selection of `pages` after dedupeSorted: one text per run of consecutive
/// numbers, "5" for a run of one, "1-3" for a longer one, in list order (5 3 4 gives "5",
/// "3-4"). Empty for an empty list.
std::vector<std::string> compressPages(const std::vector<int64_t>& pages);

/// compressPages of `pages`, or nothing for an empty list (which selects every page).
std::optional<std::vector<std::string>> pageSelection(const std::vector<int64_t>& pages);

}  // namespace split
