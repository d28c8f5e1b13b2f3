#include "split/names.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace split {
namespace {

TEST(OutputNameTest, RangeAndFormatPatterns) {
  struct Case {
    const char* base;
    bool range;
    int64_t start, end;
    const char* format;
    int64_t count;
    const char* roll;
    const char* want;
  };
  const Case cases[] = {
      {"plans", true, 1, 3, "A3", 3, "", "plans pages 0001-0003 A3 (3 pg.).pdf"},
      {"plans", false, 0, 0, "A3", 3, "", "plans A3 (3 pg.).pdf"},
      {"plans", false, 0, 0, "A3", 3, "914", "plans A3 (3 pg.) roll 914.pdf"},
      {"plans", true, 4, 4, "A3", 1, "914", "plans pages 0004-0004 A3 (1 pg.) roll 914.pdf"},
      {"x", true, 12, 12345, "A0", 12334, "", "x pages 0012-12345 A0 (12334 pg.).pdf"},
      {"x", true, 9999, 10000, "A0", 2, "", "x pages 9999-10000 A0 (2 pg.).pdf"},
      // Inserted exactly as given: blanks, odd characters and separators stay here.
      {" a b ", true, 1, 2, "297x420", 2, "R 1", " a b  pages 0001-0002 297x420 (2 pg.) roll R 1.pdf"},
      {"o/d", false, 0, 0, "A/4", 7, "", "o/d A/4 (7 pg.).pdf"},
      {"", false, 0, 0, "", 0, "", "  (0 pg.).pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::string got = c.range ? rangeOutputName(c.base, c.start, c.end, c.format, c.count, c.roll)
                              : formatOutputName(c.base, c.format, c.count, c.roll);
    EXPECT_EQ(got, c.want);
  }
}

TEST(OutputNameTest, SafeNameReplacesOnlyWhatLeavesTheFolder) {
  struct Case {
    const char* name;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"plans A3 (3 pg.).pdf", "plans A3 (3 pg.).pdf"},
#ifdef _WIN32
      {"Формат А4 ; \"x\" (1 pg.).pdf", "Формат А4 ; _x_ (1 pg.).pdf"},
#else
      {"Формат А4 ; \"x\" (1 pg.).pdf", nullptr},  // nullptr: unchanged
#endif
      {"o A/4 (7 pg.).pdf", "o A_4 (7 pg.).pdf"},
      {"../../etc/x.pdf", ".._.._etc_x.pdf"},
#ifdef _WIN32
      {"a\\b c:d <e>|f?*.pdf", "a_b c_d _e__f__.pdf"},
      {"tab\there.pdf", "tab_here.pdf"},
#else
      {"a\\b c:d <e>|f?*.pdf", nullptr},
      {"tab\there.pdf", nullptr},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(safeOutputName(c.name), c.want != nullptr ? c.want : c.name);
  }
}

TEST(AutoBaseNameTest, OneFileGivesItsNameWithoutExtension) {
  struct Case {
    std::vector<std::string> files;
    const char* want;
  };
  const std::vector<Case> cases = {
      {{"plan.pdf"}, "plan"},
      {{"scans/Plan.PDF"}, "Plan"},
      {{"report.final.pdf"}, "report.final"},
      {{"dir/noext"}, "noext"},
      {{".hidden"}, ""},
      {{"a.pdf", "b.pdf"}, "merged"},
      {{}, "merged"},
#ifdef _WIN32
      {{"C:\\scans\\Plan.PDF"}, "Plan"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.empty() ? "(none)" : c.files.front());
    EXPECT_EQ(autoBaseName(c.files), c.want);
  }
  EXPECT_EQ(baseNames({"a/b/x.pdf", "y.PDF", "a/b/x.pdf"}),
            (std::vector<std::string>{"x.pdf", "y.PDF", "x.pdf"}));
  EXPECT_TRUE(baseNames({}).empty());
}

}  // namespace
}  // namespace split
