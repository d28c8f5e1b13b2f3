/*
 * Checks how buildSummary groups pages, orders the groups, picks the sizes it shows and rounds its
 * totals. Pages are built by hand with Std and Roll already set, so no format matching takes place
 * here. The settings supply the nominal sizes of standard groups; with a null pointer every group
 * shows its first page's sides, and the ordering works on those shown sizes too.
 */
#include "inspect/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace inspect {
namespace summary_test {
namespace {

// Height comes before width here, the reverse of page() below, so A4 is 297, 210 as a format but
// 210, 297 as a page.
config::Format format(std::string name, double h, double w, std::string roll = "") {
  config::Format f;
  f.Name = std::move(name);
  f.H = h;
  f.W = w;
  f.Roll = std::move(roll);
  return f;
}

config::Config shop() {
  config::Config c;
  c.InAcc = 6;
  c.Formats = {format("A4", 297, 210), format("A3", 420, 297)};
  return c;
}

// Std is simply what the test says: "Yes" makes buildSummary look the name up in the settings,
// anything else keeps the page's own sides. MergedPage stays 0, as the summary does not read it.
PageRecord page(std::string name, double w, double h, std::string std = "Yes",
                std::string roll = "") {
  PageRecord p;
  p.FormatName = std::move(name);
  p.WidthMM = w;
  p.HeightMM = h;
  p.Std = std::move(std);
  p.Roll = std::move(roll);
  return p;
}

// Flattens the items into one string, so a single comparison covers their number and order. Each
// item ends in a blank, hence the trailing blank in the expected texts, and an empty roll leaves
// "A4/Yes/ ".
std::string names(const Summary& s) {
  std::string out;
  for (const SummaryRecord& r : s.Items) out += r.FormatName + "/" + r.Std + "/" + r.Roll + " ";
  return out;
}

TEST(BuildSummaryTest, ItemOrder) {
  config::Config cfg = shop();
  struct Case {
    std::string name;
    // Null, or the local cfg above, which outlives the table.
    const config::Config* cfg;
    std::vector<PageRecord> pages;
    std::string want;
  };
  // Pages are listed out of the wanted order, so keeping the order of arrival would fail. In the
  // first case 100x150 has the smallest area yet comes last, because Std is compared before area;
  // 100x400 and 200x200 both cover 40000, so height decides. The name and roll cases use 1x1 pages
  // to tie every size. The Cyrillic literals are split before the "4" because a hex escape would
  // otherwise swallow that digit.
  const Case cases[] = {
      {"standard first, then by area", &cfg,
       {page("100x150", 100, 150, "No"), page("A3", 297, 420), page("A4", 210, 297)},
       "A4/Yes/ A3/Yes/ 100x150/No/ "},
      {"equal areas: smaller height first", nullptr,
       {page("100x400", 100, 400, "No"), page("200x200", 200, 200, "No")},
       "200x200/No/ 100x400/No/ "},
      {"equal heights: smaller width first", nullptr,
       {page("200x300", 200, 300, "No"), page("150x300", 150, 300, "No")},
       "150x300/No/ 200x300/No/ "},
      // Names as unsigned bytes: a Cyrillic letter (0xD0 ...) after every ASCII one.
      {"equal sizes: names byte by byte", nullptr,
       {page("\xD0\x90" "4", 1, 1, "No"), page("a4", 1, 1, "No"), page("A4", 1, 1, "No"),
        page("A3", 1, 1, "No"), page("A", 1, 1, "No")},
       "A/No/ A3/No/ A4/No/ a4/No/ \xD0\x90" "4/No/ "},
      {"equal names: rolls byte by byte", nullptr,
       {page("X", 1, 1, "No", "R2"), page("X", 1, 1, "No", "\xC3\xA9"),
        page("X", 1, 1, "No", ""), page("X", 1, 1, "No", "R1")},
       "X/No/ X/No/R1 X/No/R2 X/No/\xC3\xA9 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names(buildSummary(c.pages, c.cfg)), c.want);
  }
}

// Size is not part of the group key, so the 209.9 and 210.0 pages share one item, although
// buildRanges would cut them into two runs.
TEST(BuildSummaryTest, StandardGroupShowsTheSettingsSizes) {
  config::Config cfg = shop();
  std::vector<PageRecord> pages = {page("A4", 209.9, 297.0), page("A4", 209.9, 297.0),
                                   page("A4", 209.9, 297.0), page("A4", 210.0, 297.0)};
  Summary s = buildSummary(pages, &cfg);
  EXPECT_EQ(s.TotalPages, 4);
  ASSERT_EQ(s.Items.size(), 1u);
  EXPECT_EQ(s.Items[0].PageCount, 4);
  EXPECT_EQ(s.Items[0].WidthMM, 210);
  EXPECT_EQ(s.Items[0].HeightMM, 297);
}

// Std "No" keeps summaryDims from looking up the name, so the format's 100 x 150 is not shown. The
// second page's 99.9 x 150.3 adds to the totals but leaves the sizes alone.
TEST(BuildSummaryTest, NonStandardGroupShowsItsFirstPage) {
  config::Config cfg = shop();
  cfg.Formats.push_back(format("100x150", 150, 100));  // a name that happens to be a format's
  std::vector<PageRecord> pages = {page("100x150", 100.2, 150.0, "No"),
                                   page("100x150", 99.9, 150.3, "No")};
  Summary s = buildSummary(pages, &cfg);
  ASSERT_EQ(s.Items.size(), 1u);
  EXPECT_EQ(s.Items[0].WidthMM, 100.2);
  EXPECT_EQ(s.Items[0].HeightMM, 150.0);
}

TEST(BuildSummaryTest, StandardPageWithoutSettingsShowsItsOwnSize) {
  Summary s = buildSummary({page("A4", 209.9, 297.0)}, nullptr);
  ASSERT_EQ(s.Items.size(), 1u);
  EXPECT_EQ(s.Items[0].WidthMM, 209.9);
  EXPECT_EQ(s.Items[0].HeightMM, 297.0);
}

TEST(BuildSummaryTest, AreaRoundedCostsSummedPlainly) {
  std::vector<PageRecord> pages = {page("A4", 210, 297), page("A4", 210, 297),
                                   page("A4", 210, 297)};
  pages[0].ColorCost = 0.1;
  pages[1].ColorCost = 0.2;
  pages[2].ColorCost = 0;
  for (PageRecord& p : pages) p.BWCost = 0.05;
  config::Config cfg = shop();
  Summary s = buildSummary(pages, &cfg);
  ASSERT_EQ(s.Items.size(), 1u);
  // The sum is rounded, not each page: rounding first would give 3 x 0.06 = 0.18.
  EXPECT_EQ(s.Items[0].TotalAreaM2, 0.19);  // 3 x 0.06237 = 0.18711
  EXPECT_EQ(s.Items[0].ColorCost, 0.1 + 0.2);
  // Added in the same order as buildSummary does, so the doubles match exactly.
  EXPECT_EQ(s.Items[0].BWCost, 0.05 + 0.05 + 0.05);
}

// The price as printed is money the shop charges: its sums are to the cent (three pages
// at 9.9 sum to 29.700000000000003 in doubles), while the colour and black-and-white sums
// stay plain sums.
TEST(BuildSummaryTest, PrintCostSumsAreToTheCent) {
  std::vector<PageRecord> pages = {page("A4", 210, 297), page("A4", 210, 297),
                                   page("A4", 210, 297)};
  for (PageRecord& p : pages) {
    p.Color = "Yes";
    p.ColorCost = 9.9;
    p.PrintCost = 9.9;
  }
  // Added after the loop, so this page keeps its own colour and price.
  pages.push_back(page("A3", 297, 420));
  pages.back().Color = "No";
  pages.back().BWCost = 0.125;  // a fixed price with more decimals than cents
  pages.back().PrintCost = 0.125;
  config::Config cfg = shop();
  Summary s = buildSummary(pages, &cfg);
  ASSERT_EQ(s.Items.size(), 2u);
  // Items are picked by name, so this test does not depend on the sort order.
  const bool a4First = s.Items[0].FormatName == "A4";
  const SummaryRecord& a4 = s.Items[a4First ? 0 : 1];
  const SummaryRecord& a3 = s.Items[a4First ? 1 : 0];
  EXPECT_EQ(a4.PrintCost, 29.7);
  EXPECT_EQ(a4.ColorCost, 9.9 + 9.9 + 9.9);
  // Proves that the plain sum really carries binary noise, without which the rounded PrintCost
  // above would show nothing.
  EXPECT_NE(a4.ColorCost, 29.7);
  // 0.125 is exact in binary, so this is a true half and not a neighbour of one.
  EXPECT_EQ(a3.PrintCost, 0.13);  // halves away from zero
  EXPECT_EQ(s.TotalPrintCost, 29.83);
}

// The settings are searched by name alone and the first A4 wins, so the R914 group shows 210 x 297
// too, not its own 230 x 320. With the sizes tied, Roll decides the order. The two R610 pages are
// not neighbours but still count as one group.
TEST(BuildSummaryTest, OneNameWithTwoRollsMakesTwoGroupsWithTheFirstFormatsSizes) {
  config::Config cfg = shop();
  cfg.AddRollSize = true;
  cfg.Formats = {format("A4", 297, 210, "R610"), format("A4", 320, 230, "R914")};
  std::vector<PageRecord> pages = {page("A4", 210, 297, "Yes", "R610"),
                                   page("A4", 230, 320, "Yes", "R914"),
                                   page("A4", 210, 297, "Yes", "R610")};
  Summary s = buildSummary(pages, &cfg);
  EXPECT_EQ(s.TotalPages, 3);
  ASSERT_EQ(s.Items.size(), 2u);
  EXPECT_EQ(names(s), "A4/Yes/R610 A4/Yes/R914 ");
  EXPECT_EQ(s.Items[0].PageCount, 2);
  EXPECT_EQ(s.Items[1].PageCount, 1);
  for (const SummaryRecord& r : s.Items) {
    SCOPED_TRACE(r.Roll);
    EXPECT_EQ(r.WidthMM, 210);
    EXPECT_EQ(r.HeightMM, 297);
  }
}

}  // namespace
}  // namespace summary_test
}  // namespace inspect
