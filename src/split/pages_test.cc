/*
 * Feeds tables of page lists through the cleaning and compressing functions and compares whole
 * results, with stress on repeats, gaps and lists that are not ascending.
 */
#include "split/pages.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace split {
namespace pages_test {
namespace {

using Pages = std::vector<int64_t>;
using Texts = std::vector<std::string>;

// Labels a failing case with its input; an empty list gets a visible word instead of a blank
// label.
std::string show(const Pages& pages) {
  std::string s;
  for (int64_t p : pages) s += std::to_string(p) + " ";
  return s.empty() ? "(empty)" : s;
}

TEST(NormalizedPagesTest, DropsNonPositiveAndAdjacentRepeats) {
  const std::vector<std::pair<Pages, Pages>> cases = {
      {{3, 3, 0, 4, -1, 4, 5, 3}, {3, 4, 5, 3}},
      {{2, 2, 3}, {2, 3}},
      {{0, -1}, {}},
      {{}, {}},
      {{5, 0, 5}, {5}},  // the 0 is left out, so the second 5 repeats the last one taken
      {{1, 2, 1}, {1, 2, 1}},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(show(in));
    EXPECT_EQ(normalizedPages(in), want);
  }
}

TEST(CompressPagesTest, RunsInListOrder) {
  // Runs grow upwards only, so 3 2 1 stays three single pages, and 5 3 4 joins just its last two.
  const std::vector<std::pair<Pages, Texts>> cases = {
      {{1, 2, 3, 5, 7, 8}, {"1-3", "5", "7-8"}},
      {{4, 4, 5}, {"4-5"}},
      {{5, 3, 4}, {"5", "3-4"}},
      {{9}, {"9"}},
      {{1, 2, 2, 3}, {"1-3"}},
      {{10000, 10001, 12345}, {"10000-10001", "12345"}},
      {{3, 2, 1}, {"3", "2", "1"}},
      {{}, {}},
  };
  for (const auto& [in, want] : cases) {
    SCOPED_TRACE(show(in));
    EXPECT_EQ(compressPages(in), want);
  }
  const Pages list = {1, 1, 2};
  EXPECT_EQ(compressPages(list), Texts{"1-2"});
  EXPECT_EQ(list, (Pages{1, 1, 2})) << "the caller's list stays as it was";
}

TEST(PageSelectionTest, NoneForAnEmptyList) {
  EXPECT_FALSE(pageSelection({}).has_value());
  EXPECT_EQ(pageSelection({2, 3, 9}), Texts({"2-3", "9"}));
  // Repeats that are not adjacent survive: the 1 after the 2 stays, because the list is not sorted
  // first.
  EXPECT_EQ(dedupeSorted({1, 1, 2, 1, 1}), (Pages{1, 2, 1}));
}

}  // namespace
}  // namespace pages_test
}  // namespace split
