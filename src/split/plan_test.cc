/*
 * Feeds the planner page records built in memory, so no PDF is read, and checks the jobs that come
 * back. In the two table tests format names become records, the planner turns these into jobs, and
 * the jobs are flattened to one text, so a single comparison covers order, pages and output path.
 * The later tests look at single fields instead, for long ranges, page lists and prices.
 */
#include "split/plan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/path.h"
#include "inspect/test_shop.h"

namespace split {
namespace plan_test {
namespace {

using inspect::testing::format;

// The position in the list gives the page number: {"A4", "A3"} makes page 1 an A4 and page 2 an
// A3. Prices keep their defaults, so a test about prices sets them afterwards.
std::vector<inspect::PageRecord> records(const std::vector<std::string>& formatNames) {
  std::vector<inspect::PageRecord> out;
  for (const std::string& name : formatNames) {
    inspect::PageRecord r;
    r.FormatName = name;
    out.push_back(r);
  }
  return out;
}

// One line per job: mode, format, count, start-end, source, pages or "copy", output path.
std::string describe(const std::vector<SplitJob>& jobs) {
  std::string out;
  for (const SplitJob& j : jobs) {
    out += j.Mode + " " + j.FormatName + " n=" + std::to_string(j.PageCount) + " " +
           std::to_string(j.MergedPageStart) + "-" + std::to_string(j.MergedPageEnd);
    // Every selection is written out, so a job with none or with two changes the text and fails
    // the comparison.
    for (const SourceSelection& s : j.SourceSelections) {
      out += " src=" + s.SourceFile + (s.CopyFile ? " copy" : " pages");
      for (int64_t p : s.Pages) out += " " + std::to_string(p);
    }
    out += " -> " + j.OutputPath + "\n";
  }
  return out;
}

// Only A4 has a roll here, so " roll R610" is expected just for A4 or a4, and only when `rolls` is
// true.
config::Config shop(bool rolls) {
  config::Config c;
  c.AddRollSize = rolls;
  c.Formats = {format("A4", 297, 210, 0, 0, "R610"), format("A3", 420, 297, 0, 0, "")};
  return c;
}

std::string in(const char* name) { return base::Join("out", name); }

TEST(PlanTest, RangesAndFormatsOfTheWorkedExamples) {
  const config::Config noRolls = shop(false);
  const config::Config rolls = shop(true);
  struct Case {
    const char* label;
    bool ranges;
    std::vector<std::string> formats;
    const config::Config* cfg;
    std::string want;
  };
  // For A4 A4 A3 A4 the ranges give three jobs (1-2, 3 and 4), since the A3 page breaks the run,
  // while the formats give two, with A4 taking pages 1, 2 and 4. Names sort by byte, so "10x20"
  // comes before "9x9" because '1' is below '9'.
  const std::vector<Case> cases = {
      {"A4 A4 A3 A4 by ranges: the two A4 runs stay apart", true, {"A4", "A4", "A3", "A4"}, &noRolls,
       "range A4 n=2 1-2 src=m.pdf pages 1 2 -> " + in("job pages 0001-0002 A4 (2 pg.).pdf") + "\n" +
           "range A3 n=1 3-3 src=m.pdf pages 3 -> " + in("job pages 0003-0003 A3 (1 pg.).pdf") + "\n" +
           "range A4 n=1 4-4 src=m.pdf pages 4 -> " + in("job pages 0004-0004 A4 (1 pg.).pdf") + "\n"},
      {"A4 A4 A3 A4 by formats: A3 first", false, {"A4", "A4", "A3", "A4"}, &noRolls,
       "format A3 n=1 0-0 src=m.pdf pages 3 -> " + in("job A3 (1 pg.).pdf") + "\n" +
           "format A4 n=3 0-0 src=m.pdf pages 1 2 4 -> " + in("job A4 (3 pg.).pdf") + "\n"},
      {"A4 and a4 are different runs", true, {"A4", "a4", "a4"}, &rolls,
       "range A4 n=1 1-1 src=m.pdf pages 1 -> " + in("job pages 0001-0001 A4 (1 pg.) roll R610.pdf") + "\n" +
           "range a4 n=2 2-3 src=m.pdf pages 2 3 -> " + in("job pages 0002-0003 a4 (2 pg.) roll R610.pdf") + "\n"},
      {"A4 and a4 are different groups, upper case first", false, {"a4", "A4", "a4"}, &noRolls,
       "format A4 n=1 0-0 src=m.pdf pages 2 -> " + in("job A4 (1 pg.).pdf") + "\n" +
           "format a4 n=2 0-0 src=m.pdf pages 1 3 -> " + in("job a4 (2 pg.).pdf") + "\n"},
      {"byte order: 10x20 before 9x9", false, {"9x9", "10x20", "9x9"}, nullptr,
       "format 10x20 n=1 0-0 src=m.pdf pages 2 -> " + in("job 10x20 (1 pg.).pdf") + "\n" +
           "format 9x9 n=2 0-0 src=m.pdf pages 1 3 -> " + in("job 9x9 (2 pg.).pdf") + "\n"},
      {"one run is a copy", true, {"A4", "A4", "A4"}, &rolls,
       "copy A4 n=3 1-3 src=m.pdf copy -> " + in("job pages 0001-0003 A4 (3 pg.) roll R610.pdf") + "\n"},
      {"one format is a copy", false, {"A3", "A3"}, &noRolls,
       "copy A3 n=2 0-0 src=m.pdf copy -> " + in("job A3 (2 pg.).pdf") + "\n"},
      {"one page is a copy", true, {"100x150"}, &noRolls,
       "copy 100x150 n=1 1-1 src=m.pdf copy -> " + in("job pages 0001-0001 100x150 (1 pg.).pdf") + "\n"},
      {"a separator in a format name stays inside the folder", false, {"A/4", "..", "A/4"}, &noRolls,
       "format .. n=1 0-0 src=m.pdf pages 2 -> " + in("job .. (1 pg.).pdf") + "\n" +
           "format A/4 n=2 0-0 src=m.pdf pages 1 3 -> " + in("job A_4 (2 pg.).pdf") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The default rule follows the platform; naming kExact keeps the expected file names the same
    // wherever the test runs.
    const auto exact = base::NameRule::kExact;
    auto jobs = c.ranges ? rangeJobsFromRecords(records(c.formats), "m.pdf", c.cfg, "out", "job", exact)
                         : formatJobsFromRecords(records(c.formats), "m.pdf", c.cfg, "out", "job", exact);
    EXPECT_EQ(describe(jobs), c.want);
  }
}

// Format names that become one file name (after the replacement of characters a file
// name cannot hold, and without regard to letter case on Windows) must not send two jobs
// to one file: the later job's file is numbered, and each job keeps its own pages.
TEST(PlanTest, FormatsThatGiveOneFileNameWriteDistinctFiles) {
  using base::NameRule;
  struct Case {
    const char* label;
    std::vector<std::string> formats;
    NameRule rule;
    std::string want;
  };
  // The length is given because construction from a plain C string would stop at the NUL. The
  // literal is in two pieces because "\04" would be read as one octal escape instead of a NUL
  // followed by '4'.
  const std::string nul("A\0" "4", 3);
  // Jobs are ordered by the unreplaced format name, and the first to claim a file name keeps it
  // plain. '/' and NUL sort below '_', so the format really called A_4 is the one that gets "
  // (2)". Likewise '*', '?', '_' is the order that gives Q_ plain, (2) and (3).
  const std::vector<Case> cases = {
      {"a separator and its replacement", {"A/4", "A_4"}, NameRule::kExact,
       "format A/4 n=1 0-0 src=m.pdf pages 1 -> " + in("job A_4 (1 pg.).pdf") + "\n" +
           "format A_4 n=1 0-0 src=m.pdf pages 2 -> " + in("job A_4 (1 pg.) (2).pdf") + "\n"},
      {"a NUL is replaced, not the end of the name", {nul, "A_4"}, NameRule::kExact,
       "format " + nul + " n=1 0-0 src=m.pdf pages 1 -> " + in("job A_4 (1 pg.).pdf") + "\n" +
           "format A_4 n=1 0-0 src=m.pdf pages 2 -> " + in("job A_4 (1 pg.) (2).pdf") + "\n"},
      {"letter case on Windows", {"a4", "A4"}, NameRule::kWindows,
       "format A4 n=1 0-0 src=m.pdf pages 2 -> " + in("job A4 (1 pg.).pdf") + "\n" +
           "format a4 n=1 0-0 src=m.pdf pages 1 -> " + in("job a4 (1 pg.) (2).pdf") + "\n"},
      {"letter case elsewhere", {"a4", "A4"}, NameRule::kExact,
       "format A4 n=1 0-0 src=m.pdf pages 2 -> " + in("job A4 (1 pg.).pdf") + "\n" +
           "format a4 n=1 0-0 src=m.pdf pages 1 -> " + in("job a4 (1 pg.).pdf") + "\n"},
      {"characters Windows refuses", {"Q*", "Q?", "Q_"}, NameRule::kWindows,
       "format Q* n=1 0-0 src=m.pdf pages 1 -> " + in("job Q_ (1 pg.).pdf") + "\n" +
           "format Q? n=1 0-0 src=m.pdf pages 2 -> " + in("job Q_ (1 pg.) (2).pdf") + "\n" +
           "format Q_ n=1 0-0 src=m.pdf pages 3 -> " + in("job Q_ (1 pg.) (3).pdf") + "\n"},
      {"the same characters elsewhere", {"Q*", "Q?"}, NameRule::kExact,
       "format Q* n=1 0-0 src=m.pdf pages 1 -> " + in("job Q* (1 pg.).pdf") + "\n" +
           "format Q? n=1 0-0 src=m.pdf pages 2 -> " + in("job Q? (1 pg.).pdf") + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(describe(formatJobsFromRecords(records(c.formats), "m.pdf", nullptr, "out", "job", c.rule)),
              c.want);
  }
  // Runs of ranges carry their first page in the name; a NUL no longer cuts it short.
  auto ranges = rangeJobsFromRecords(records({nul, "A_4"}), "m.pdf", nullptr, ".", "x", NameRule::kExact);
  ASSERT_EQ(ranges.size(), 2u);
  // Both formats turn into A_4 here too, yet neither file is numbered: the page numbers 0001 and
  // 0002 already keep the names apart.
  EXPECT_EQ(ranges[0].OutputPath, "x pages 0001-0001 A_4 (1 pg.).pdf");
  EXPECT_EQ(ranges[1].OutputPath, "x pages 0002-0002 A_4 (1 pg.).pdf");
}

TEST(PlanTest, FiveDigitPagesAndTheCurrentFolder) {
  std::vector<std::string> formats(12345, "A0");
  // Index 11 is page 12, so the runs are 1-11, 12 and 13-12345, and the last one holds 12345 - 13
  // + 1 = 12333 pages.
  formats[11] = "A1";
  auto jobs = rangeJobsFromRecords(records(formats), "m.pdf", nullptr, ".", "x");
  ASSERT_EQ(jobs.size(), 3u);
  // Four digits are a minimum width, not a limit: 13 is padded to 0013 while 12345 is written in
  // full. The output folder "." adds no prefix to the path.
  EXPECT_EQ(jobs[2].OutputPath, "x pages 0013-12345 A0 (12333 pg.).pdf");
  EXPECT_EQ(jobs[2].SourceSelections[0].Pages.size(), 12333u);
  EXPECT_EQ(jobs[2].SourceSelections[0].Pages.front(), 13);
  EXPECT_EQ(jobs[2].SourceSelections[0].Pages.back(), 12345);
  auto copy = rangeJobsFromRecords(records(std::vector<std::string>(10000, "A4")), "m.pdf",
                                   nullptr, ".", "x");
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy[0].OutputPath, "x pages 0001-10000 A4 (10000 pg.).pdf");
}

TEST(PlanTest, PageListText) {
  struct Case {
    std::vector<int64_t> pages;
    const char* want;
  };
  const std::vector<Case> cases = {
      {{}, ""},
      {{7}, "7"},
      {{1, 2, 3}, "1-3"},
      {{4, 6}, "4, 6"},
      {{1, 2, 3, 7, 9, 10, 11, 12}, "1-3, 7, 9-12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(pageListText(c.pages), c.want);
  }
}

// Each file's pages and prices: a range, the pages of a format, and a copy of the whole.
TEST(PlanTest, EachJobKnowsItsPagesAndPrices) {
  std::vector<inspect::PageRecord> pages = records({"A4", "A4", "A3", "A4"});
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Each page has its own colour price, so a sum shows which pages went into it: pages 1 and 2
    // give 7.5 + 8.5 = 16, and pages 1, 2 and 4 give 26.5.
    pages[i].ColorCost = 7.5 + static_cast<double>(i);  // 7.5, 8.5, 9.5, 10.5
    pages[i].BWCost = 0.1;
  }
  const config::Config cfg = shop(false);
  std::vector<SplitJob> ranges = rangeJobsFromRecords(pages, "m.pdf", &cfg, "out", "x");
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(pageListText(jobMergedPages(ranges[0])), "1-2");
  EXPECT_EQ(ranges[0].ColorCost, 16);
  EXPECT_EQ(ranges[0].BWCost, 0.2);
  EXPECT_EQ(pageListText(jobMergedPages(ranges[2])), "4");

  std::vector<SplitJob> formats = formatJobsFromRecords(pages, "m.pdf", &cfg, "out", "x");
  ASSERT_EQ(formats.size(), 2u);
  // A3 sorts first, which puts A4 at index 1; a different order stops the test here, before the
  // sums are compared with the wrong format.
  ASSERT_EQ(formats[1].FormatName, "A4");
  EXPECT_EQ(pageListText(jobMergedPages(formats[1])), "1-2, 4");
  EXPECT_EQ(formats[1].ColorCost, 26.5);
  EXPECT_EQ(formats[1].BWCost, 0.3);  // to the cent: 0.1 + 0.1 + 0.1 is 0.30000000000000004

  // A copy job in formats mode lists no pages and has 0 for start and end, so its pages must come
  // from PageCount: 3 gives "1-3".
  std::vector<SplitJob> whole = formatJobsFromRecords(records({"A4", "A4", "A4"}), "m.pdf", &cfg, "out", "x");
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(pageListText(jobMergedPages(whole[0])), "1-3");
}

}  // namespace
}  // namespace plan_test
}  // namespace split
