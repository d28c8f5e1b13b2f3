/*
 * Checks outline building and cleaning mostly through tables of cases. Small builders make ranges,
 * formats and entries, and render flattens a resulting tree into text that is compared with the
 * expected outline as one string. The building tests first fix grouping and page order, then the
 * tie-breaks between groups that start on one page. The remaining tests take the helpers for
 * sides, colour and titles on their own, and finish with cleaning against several page limits.
 */
#include "bookmarks/tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text.h"

namespace bookmarks {
namespace tree_test {
namespace {

// Width comes before height here, the reverse of format() below, so swapped arguments compile
// without complaint. The page count follows from the bounds: 9 to 15 gives 7, and the backward run
// 4 to 3 gives 0.
inspect::RangeRecord range(int64_t start, int64_t end, std::string name, std::string std = "Yes",
                           std::string roll = "", double w = 210, double h = 297) {
  inspect::RangeRecord r;
  r.MergedPageStart = start;
  r.MergedPageEnd = end;
  r.PageCount = end - start + 1;
  r.FormatName = std::move(name);
  r.Std = std::move(std);
  r.Roll = std::move(roll);
  r.WidthMM = w;
  r.HeightMM = h;
  return r;
}

// Height comes before width. The sides are stored as given, which lets a test pass them in the
// wrong order on purpose.
config::Format format(std::string name, double h, double w, std::string roll = "") {
  config::Format f;
  f.Name = std::move(name);
  f.H = h;
  f.W = w;
  f.Roll = std::move(roll);
  return f;
}

// An absent colour gives an empty string, so an expected line without a colour word also asserts
// that a child carries none. The channels are compared exactly, which works because the tests use
// values a float holds exactly.
std::string colorName(const std::optional<Rgb>& c) {
  if (!c) return "";
  if (*c == Rgb{0, 0, 1}) return " blue";
  if (*c == Rgb{1, 0, 0}) return " red";
  return " other";
}

/// The tree as lines "<title> @<page><colour>", children indented by two spaces, so a
/// failing case shows the whole outline at once.
void render(const std::vector<Entry>& entries, const std::string& indent, std::string& out) {
  for (const Entry& e : entries) {
    out += indent + e.Title + " @" + base::DecimalText(e.FirstPage) + colorName(e.Color);
    // Expected outlines without this marker thereby assert that the last page is 0 and both flags
    // are off.
    if (e.LastPage != 0 || e.Bold || e.Italic) out += " (last page or flags set)";
    out += "\n";
    // All levels append to the same string, parent before children, so the text follows the order
    // in which a reader sees the outline.
    render(e.Children, indent + "  ", out);
  }
}

std::string render(const std::vector<Entry>& entries) {
  std::string out;
  render(entries, "", out);
  return out;
}

TEST(BuildBookmarksTest, GroupsRangesByFormatInPageOrder) {
  config::Config shop;
  // Two formats share the name A0 and differ only in roll, matching the case where one name must
  // give two groups. The poster's name holds a tab, so the cleaning of titles is seen on a name
  // that is also in the settings.
  shop.Formats = {format("A4", 297, 210), format("A3", 420, 297),
                  format("Large\tposter", 1189, 841), format("A0", 1189, 841, "R914"),
                  format("A0", 1189, 841, "R1067")};
  struct Case {
    std::string name;
    std::vector<inspect::RangeRecord> ranges;
    std::string want;
  };
  // Page counts in the titles are sums over the group: the first case has runs of 5 and 7 pages of
  // A4, hence "12 pg.", although another group's pages lie between them.
  const std::vector<Case> cases = {
      {"two runs of one format around a size of no format",
       {range(1, 5, "A4"), range(6, 8, "210x300", "No", "", 210, 300), range(9, 15, "A4")},
       "A4 (12 pg.) @1 blue\n"
       "  A4 0001-0005 @1\n"
       "  A4 0009-0015 @9\n"
       "!!! 210x300 (3 pg.) @6 red\n"
       "  210x300 0006-0008 @6\n"},
      {"a name with a tab or line breaks shows single spaces",
       {range(1, 2, "Large\tposter"), range(3, 3, " A\r\n3 ", "No")},
       "Large poster (2 pg.) @1 blue\n"
       "  Large poster 0001-0002 @1\n"
       "!!! A 3 (1 pg.) @3 red\n"
       "  A 3 0003-0003 @3\n"},
      {"an empty or blank name is shown as Unknown",
       {range(1, 3, ""), range(4, 4, " \t", "No")},
       "Unknown (3 pg.) @1 blue\n"
       "  Unknown 0001-0003 @1\n"
       "!!! Unknown (1 pg.) @4 red\n"
       "  Unknown 0004-0004 @4\n"},
      {"pages from 10000 on take five digits",
       {range(9998, 10001, "A4"), range(10002, 12345, "A3")},
       "A4 (4 pg.) @9998 blue\n"
       "  A4 9998-10001 @9998\n"
       "A3 (2344 pg.) @10002 blue\n"
       "  A3 10002-12345 @10002\n"},
      {"one name with two rolls makes two groups, by first page",
       {range(1, 2, "A0", "Yes", "R1067"), range(3, 3, "A0", "Yes", "R914"),
        range(4, 4, "A0", "Yes", "R1067")},
       "A0 (3 pg.) @1 blue\n"
       "  A0 0001-0002 @1\n"
       "  A0 0004-0004 @4\n"
       "A0 (1 pg.) @3 blue\n"
       "  A0 0003-0003 @3\n"},
      {"the standard flag is read ignoring case for prefix and colour",
       {range(1, 1, "A4", "yes"), range(2, 2, "x", "no"), range(3, 3, "y", "maybe")},
       "A4 (1 pg.) @1 blue\n"
       "  A4 0001-0001 @1\n"
       "!!! x (1 pg.) @2 red\n"
       "  x 0002-0002 @2\n"
       "y (1 pg.) @3 red\n"
       "  y 0003-0003 @3\n"},
      {"ranges arrive out of order: children sorted, group at its smallest page",
       {range(7, 8, "A4"), range(1, 2, "A4"), range(3, 6, "A3")},
       "A4 (4 pg.) @1 blue\n"
       "  A4 0001-0002 @1\n"
       "  A4 0007-0008 @7\n"
       "A3 (4 pg.) @3 blue\n"
       "  A3 0003-0006 @3\n"},
      {"a run before page 1 or ending before it starts gets no child but is counted",
       {range(0, 0, "A4"), range(2, 3, "A4"), range(4, 3, "A4")},
       "A4 (3 pg.) @2 blue\n"
       "  A4 0002-0003 @2\n"},
      {"a group opened by a run before page 1 keeps that page and is left out",
       {range(-2, -1, "A3"), range(1, 1, "A4"), range(2, 2, "A3")},
       "A4 (1 pg.) @1 blue\n"
       "  A4 0001-0001 @1\n"},
      {"no ranges give no outline", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inspect::Result result;
    // The ranges are copied in table order and not sorted first, because some cases depend on the
    // order in which they arrive.
    result.Ranges = c.ranges;
    EXPECT_EQ(render(buildBookmarks(&result, &shop)), c.want);
  }
  // A null result is checked apart from the table, whose loop passes the address of a real one.
  EXPECT_TRUE(buildBookmarks(nullptr, &shop).empty());
}

TEST(BuildBookmarksTest, GroupsOnOneFirstPageOrderByStdAreaThenName) {
  // Ranges of an analysis never share a first page; a hand-made result may, and then the
  // later rules decide.
  config::Config shop;
  // The areas behind the expected orders are 5000 for Small, 62370 for A4 and 124740 for A3.
  shop.Formats = {format("A4", 297, 210), format("Small", 100, 50), format("A3", 420, 297)};
  struct Case {
    std::string name;
    std::vector<inspect::RangeRecord> ranges;
    std::string wantTops;  // top-level titles, one per line
  };
  // Every range starts on page 1, so the first rule ties and the later ones decide. Small is
  // measured at 297 by 420, an area of 124740 that would put it after A4; its settings area of
  // 5000 puts it first. In the last case the first bytes decide: 0x41 for Latin A, 0x61 for a,
  // 0xD0 for the Cyrillic letter.
  const std::vector<Case> cases = {
      {"non-standard before standard",
       {range(1, 1, "A4"), range(1, 1, "10x10", "No", "", 10, 10)},
       "!!! 10x10 (1 pg.)\nA4 (1 pg.)\n"},
      {"smaller area first, from the settings' sizes",
       // "Small" measured as large as A3 still counts with its settings size.
       {range(1, 1, "A4"), range(1, 1, "Small", "Yes", "", 297, 420)},
       "Small (1 pg.)\nA4 (1 pg.)\n"},
      {"smaller area first, from the measured sizes without a settings format",
       {range(1, 1, "B", "No", "", 300, 300), range(1, 1, "A", "No", "", 200, 200)},
       "!!! A (1 pg.)\n!!! B (1 pg.)\n"},
      {"equal areas: names in byte order",
       {range(1, 1, "a4", "No"), range(1, 1, "A4", "No"), range(1, 1, "А4", "No")},
       "!!! A4 (1 pg.)\n!!! a4 (1 pg.)\n!!! А4 (1 pg.)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inspect::Result result;
    result.Ranges = c.ranges;
    std::string tops;
    // Only top-level titles are gathered, since the children have no part in the order of the
    // groups.
    for (const Entry& e : buildBookmarks(&result, &shop)) tops += e.Title + "\n";
    EXPECT_EQ(tops, c.wantTops);
    // The order must not depend on the order the groups were met in.
    std::reverse(result.Ranges.begin(), result.Ranges.end());
    // The string must be emptied, or the second outline would be appended to the first and the
    // comparison would fail.
    tops.clear();
    for (const Entry& e : buildBookmarks(&result, &shop)) tops += e.Title + "\n";
    EXPECT_EQ(tops, c.wantTops) << "ranges reversed";
  }
  // Equal names: rolls in byte order, "" < "R2" < "r2"; the page counts tell them apart.
  inspect::Result result;
  // The input runs opposite to the expected order, so leaving the groups as they were met would
  // fail. Page counts of 1, 2 and 3 identify the rolls, which do not appear in the titles.
  result.Ranges = {range(1, 1, "A4", "Yes", "r2"), range(1, 2, "A4", "Yes", "R2"),
                   range(1, 3, "A4", "Yes", "")};
  std::vector<Entry> e = buildBookmarks(&result, &shop);
  // An assertion that stops the test here keeps the indexing below within the vector.
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].Title, "A4 (3 pg.)");
  EXPECT_EQ(e[1].Title, "A4 (2 pg.)");
  EXPECT_EQ(e[2].Title, "A4 (1 pg.)");
}

TEST(BookmarkDimsTest, SettingsSizeForStandardRangesOnly) {
  config::Config shop;
  // The first entry matches A4 only after trimming and case folding, and its sides are given with
  // the shorter one as height. The second A4 is a decoy: choosing it would return 100 by 100.
  shop.Formats = {format(" a4 ", 210, 297), format("A4", 100, 100), format("А5", 210, 148)};
  struct Case {
    std::string name;
    inspect::RangeRecord r;
    const config::Config* cfg;
    double wantW, wantH;
  };
  // Measured sides of 1 by 2 resemble no format, so the result shows at once whether the settings
  // or the range supplied it.
  const std::vector<Case> cases = {
      {"first format of the name, trimmed, case folded, sides ordered",
       range(1, 1, "A4", "Yes", "", 1, 2), &shop, 210, 297},
      {"Cyrillic name folded", range(1, 1, "а5", "Yes", "", 1, 2), &shop, 148, 210},
      {"non-standard keeps its own size", range(1, 1, "A4", "No", "", 1, 2), &shop, 1, 2},
      {"lower-case yes is not standard here", range(1, 1, "A4", "yes", "", 1, 2), &shop, 1, 2},
      {"unknown name keeps its own size", range(1, 1, "B2", "Yes", "", 1, 2), &shop, 1, 2},
      {"no settings", range(1, 1, "A4", "Yes", "", 1, 2), nullptr, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inspect::HW hw = bookmarkDims(c.r, c.cfg);
    EXPECT_EQ(hw.W, c.wantW);
    EXPECT_EQ(hw.H, c.wantH);
  }
}

TEST(BookmarkColorTest, BlueOnlyForYes) {
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(bookmarkColor("Yes"), (Rgb{0, 0, 1}));
  EXPECT_EQ(bookmarkColor("YES"), (Rgb{0, 0, 1}));
  EXPECT_EQ(bookmarkColor("No"), (Rgb{1, 0, 0}));
  EXPECT_EQ(bookmarkColor(""), (Rgb{1, 0, 0}));
  // Case is ignored but blanks are not trimmed, so a leading space makes the flag count as
  // non-standard.
  EXPECT_EQ(bookmarkColor(" Yes"), (Rgb{1, 0, 0}));
  // The packed constants are defined apart from the Rgb values that bookmarkColor returns, so they
  // are pinned here separately.
  EXPECT_EQ(BookmarkColorStd, 0x0000FFu);
  EXPECT_EQ(BookmarkColorCustom, 0xFF0000u);
}

TEST(SanitizeBookmarkTitleTest, EveryRunOfWhiteSpaceIsOneSpace) {
  struct Case {
    std::string in;
    std::string want;
  };
  // Some literals are split before "b" because a hex escape takes in every hex digit that follows,
  // and b is one. The last case puts a lead byte directly before a space: the space must still be
  // read as a character of its own.
  const std::vector<Case> cases = {
      {"", ""},
      {" \t\r\n", ""},
      {"A4", "A4"},
      {"  A4  0001-0002 ", "A4 0001-0002"},
      {"Large\tposter", "Large poster"},
      {"line\r\nbreak", "line break"},
      {"a\xc2\xa0\xe3\x80\x80" "b", "a b"},       // no-break and ideographic spaces
      {"\xe2\x80\xa8x\xe2\x80\xa9", "x"},          // line and paragraph separators
      {"a\xe2\x80\x8b" "b", "a\xe2\x80\x8b" "b"},  // zero width space is no white space
      {"Формат\t А4", "Формат А4"},
      {"bad\xff \xc2 byte", "bad\xff \xc2 byte"},  // bytes that are not UTF-8 stay
  };
  for (const Case& c : cases) {
    // PrintToString escapes control characters, so a failing input of tabs and line breaks stays
    // readable in the trace.
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(sanitizeBookmarkTitle(c.in), c.want);
  }
  EXPECT_EQ(safeFormatName(" \n "), "Unknown");
  EXPECT_EQ(safeFormatName(" A\t4 "), "A 4");
}

// Colour, flags and last page keep their defaults; a test that needs them sets them afterwards.
Entry entry(std::string title, int64_t page, std::vector<Entry> children = {}) {
  Entry e;
  e.Title = std::move(title);
  e.FirstPage = page;
  e.Children = std::move(children);
  return e;
}

TEST(SanitizeBookmarksTest, LimitsDropEntriesBeyondAndMovePagesUpToOne) {
  // Each entry probes one rule: a page of 0 that must rise to 1 with one child below and one
  // beyond the limit, a blank title, an entry past the limit whose child is within it, and one
  // exactly on the limit of 20.
  std::vector<Entry> tree = {
      entry("start", 0, {entry("c\t1", -3), entry("c2", 25)}),
      entry(" \t ", 5),
      entry("late", 21, {entry("kept only without limit", 2)}),
      entry("last", 20),
  };
  tree[0].LastPage = 9;
  tree[0].Bold = true;
  tree[0].Italic = true;
  // Neither blue nor red, so it renders as "other" and a colour recomputed during cleaning would
  // show.
  tree[0].Color = Rgb{0.5f, 0.25f, 1};
  struct Case {
    int64_t limit;
    std::string want;
  };
  // With limit 20, "c2" on page 25 goes but its parent stays, while "late" on page 21 takes its
  // child on page 2 with it. With limit 1 only the entries raised to page 1 remain.
  const std::vector<Case> cases = {
      {0,
       "start @1 other (last page or flags set)\n"
       "  c 1 @1\n"
       "  c2 @25\n"
       "Bookmark @5\n"
       "late @21\n"
       "  kept only without limit @2\n"
       "last @20\n"},
      {-1,
       "start @1 other (last page or flags set)\n"
       "  c 1 @1\n"
       "  c2 @25\n"
       "Bookmark @5\n"
       "late @21\n"
       "  kept only without limit @2\n"
       "last @20\n"},
      {20,
       "start @1 other (last page or flags set)\n"
       "  c 1 @1\n"
       "Bookmark @5\n"
       "last @20\n"},
      {1, "start @1 other (last page or flags set)\n  c 1 @1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.limit);
    // Passing `tree` by value copies it, so each limit starts from the same uncleaned outline.
    std::vector<Entry> clean = sanitizeBookmarks(tree, c.limit);
    EXPECT_EQ(render(clean), c.want);
    ASSERT_FALSE(clean.empty());
    EXPECT_EQ(clean[0].LastPage, 9);
    EXPECT_EQ(clean[0].Color, (Rgb{0.5f, 0.25f, 1}));
  }
  EXPECT_TRUE(sanitizeBookmarks({}, 20).empty());
  // The child on page 1 would pass by itself; it cannot save a parent beyond the limit.
  EXPECT_FALSE(sanitizeBookmarkNode(entry("x", 21, {entry("y", 1)}), 20).has_value());
  // The reverse case: a child beyond the limit is removed without affecting its parent.
  std::optional<Entry> kept = sanitizeBookmarkNode(entry("x", 3, {entry("y", 30)}), 20);
  ASSERT_TRUE(kept.has_value());
  EXPECT_TRUE(kept->Children.empty());
}

}  // namespace
}  // namespace tree_test
}  // namespace bookmarks
