/*
 * Checks where buildRanges cuts a page list into runs and what it carries and sums for each run.
 * page() builds records with MergedPage still 0 and numbered() numbers them just before the call,
 * since a run takes its start and end from that field. The table test reduces the result to Span
 * values, while the two cost tests look at the records themselves and compare doubles exactly.
 */
#include "inspect/ranges.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace inspect {
namespace ranges_test {
namespace {

// Pages numbered 1.. in the order given.
std::vector<PageRecord> numbered(std::vector<PageRecord> pages) {
  // The vector is taken by value, so the constant cases stay unnumbered. Without this step a run
  // of three pages would report 0 to 0 and fail the PageCount check.
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i].MergedPage = int64_t(i) + 1;
  return pages;
}

// Width comes before height. Costs stay 0 and Color empty unless a test sets them afterwards.
PageRecord page(std::string name, double w, double h, std::string std = "Yes",
                std::string roll = "") {
  PageRecord p;
  p.SourceFile = "a.pdf";
  p.FormatName = std::move(name);
  p.WidthMM = w;
  p.HeightMM = h;
  p.Std = std::move(std);
  p.Roll = std::move(roll);
  return p;
}

struct Span {
  int64_t start, end;
  std::string name;
  bool operator==(const Span&) const = default;
};

// GoogleTest finds this by argument lookup and prints "1-3 A4" on a mismatch instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Span& r) {
  return os << r.start << "-" << r.end << " " << r.name;
}

TEST(BuildRangesTest, RunsOfOneKind) {
  struct Case {
    std::string name;
    std::vector<PageRecord> pages;
    std::vector<Span> want;
  };
  // In the drift case the third page, 209.98, is 0.04 from its predecessor but 0.08 from the first
  // page's 209.90, so it opens a second run.
  const Case cases[] = {
      {"no pages", {}, {}},
      {"one page", {page("A4", 209.9, 297)}, {{1, 1, "A4"}}},
      {"one tenth of a mm splits a format",
       {page("A4", 209.9, 297), page("A4", 209.9, 297), page("A4", 209.9, 297),
        page("A4", 210.0, 297)},
       {{1, 3, "A4"}, {4, 4, "A4"}}},
      {"0.04 wider joins", {page("A4", 209.9, 297), page("A4", 209.94, 297)}, {{1, 2, "A4"}}},
      {"0.1 taller splits", {page("A4", 209.9, 297), page("A4", 209.9, 297.1)},
       {{1, 1, "A4"}, {2, 2, "A4"}}},
      // Each page is compared with the run's first page, not with its predecessor.
      {"drift is measured from the first page",
       {page("A4", 209.90, 297), page("A4", 209.94, 297), page("A4", 209.98, 297)},
       {{1, 2, "A4"}, {3, 3, "A4"}}},
      {"alternating formats",
       {page("A4", 210, 297), page("A3", 297, 420), page("A4", 210, 297)},
       {{1, 1, "A4"}, {2, 2, "A3"}, {3, 3, "A4"}}},
      {"names compare byte for byte", {page("A4", 210, 297), page("a4", 210, 297)},
       {{1, 1, "A4"}, {2, 2, "a4"}}},
      {"std splits", {page("X", 210, 297, "Yes"), page("X", 210, 297, "No")},
       {{1, 1, "X"}, {2, 2, "X"}}},
      {"roll splits", {page("A4", 210, 297, "Yes", "R1"), page("A4", 210, 297, "Yes", "R2")},
       {{1, 1, "A4"}, {2, 2, "A4"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RangeRecord> got = buildRanges(numbered(c.pages));
    std::vector<Span> spans;
    for (const RangeRecord& r : got) {
      // Pushed before the check below, whose message reads spans.back().
      spans.push_back({r.MergedPageStart, r.MergedPageEnd, r.FormatName});
      EXPECT_EQ(r.PageCount, r.MergedPageEnd - r.MergedPageStart + 1) << spans.back();
    }
    EXPECT_EQ(spans, c.want);
  }
}

// The A4 run is closed inside the loop of buildRanges and the A3 run after it, so both places that
// round PrintCost are covered.
TEST(BuildRangesTest, PrintCostSumsAreToTheCent) {
  std::vector<PageRecord> pages = {page("A4", 210, 297), page("A4", 210, 297),
                                   page("A4", 210, 297), page("A3", 297, 420)};
  for (PageRecord& p : pages) {
    p.Color = "Yes";
    p.ColorCost = 9.9;
    p.PrintCost = 9.9;
  }
  std::vector<RangeRecord> got = buildRanges(numbered(pages));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].PrintCost, 29.7);
  EXPECT_EQ(got[0].ColorCost, 9.9 + 9.9 + 9.9);  // plain, as the reports always had it
  EXPECT_EQ(got[1].PrintCost, 9.9);
}

// The second page is 0.04 larger on both sides: enough to join, and enough to show if its sizes
// replaced the first page's.
TEST(BuildRangesTest, RangeKeepsItsFirstPageAndSumsCostsUnrounded) {
  std::vector<PageRecord> pages = {page("A4", 209.9, 297.0, "Yes", "R1"),
                                   page("A4", 209.94, 297.04, "Yes", "R1")};
  pages[0].ColorCost = 0.1;
  pages[0].BWCost = 0.05;
  pages[1].ColorCost = 0.2;
  pages[1].BWCost = 0.05;
  std::vector<RangeRecord> got = buildRanges(numbered(pages));
  ASSERT_EQ(got.size(), 1u);
  const RangeRecord& r = got[0];
  EXPECT_EQ(r.MergedPageStart, 1);
  EXPECT_EQ(r.MergedPageEnd, 2);
  EXPECT_EQ(r.PageCount, 2);
  EXPECT_EQ(r.WidthMM, 209.9);
  EXPECT_EQ(r.HeightMM, 297.0);
  EXPECT_EQ(r.Std, "Yes");
  EXPECT_EQ(r.Roll, "R1");
  EXPECT_EQ(r.ColorCost, 0.30000000000000004);  // the double sum of 0.1 and 0.2, not 0.3
  EXPECT_EQ(r.BWCost, 0.1);
}

}  // namespace
}  // namespace ranges_test
}  // namespace inspect
