/*
 * Cleans lists of page numbers and turns them into selection texts, keeping list order throughout.
 */
#include "split/pages.h"

#include <cstdint>

namespace split {

std::vector<int64_t> normalizedPages(const std::vector<int64_t>& pages) {
  std::vector<int64_t> out;
  out.reserve(pages.size());
  for (int64_t p : pages) {
    // Comparing with the last number kept, not the last one read, makes 5 0 5 give a single 5.
    if (p <= 0 || (!out.empty() && out.back() == p)) continue;
    out.push_back(p);
  }
  return out;
}

std::vector<int64_t> dedupeSorted(std::vector<int64_t> pages) {
  std::vector<int64_t> out;
  out.reserve(pages.size());
  for (int64_t p : pages) {
    if (out.empty() || out.back() != p) out.push_back(p);
  }
  return out;
}

std::vector<std::string> compressPages(const std::vector<int64_t>& pages) {
  std::vector<std::string> out;
  // Repeats must go first: 1 2 2 3 would otherwise break into 1-2 and 2-3.
  const std::vector<int64_t> list = dedupeSorted(pages);
  for (std::size_t i = 0; i < list.size();) {
    // `j` ends on the run's last index. The INT64_MAX test comes before the addition, which would
    // overflow.
    std::size_t j = i;
    while (j + 1 < list.size() && list[j] < INT64_MAX && list[j + 1] == list[j] + 1) ++j;
    std::string text = std::to_string(list[i]);
    if (j > i) text.append("-").append(std::to_string(list[j]));
    out.push_back(std::move(text));
    i = j + 1;
  }
  return out;
}

std::optional<std::vector<std::string>> pageSelection(const std::vector<int64_t>& pages) {
  if (pages.empty()) return std::nullopt;
  return compressPages(pages);
}

}  // namespace split
