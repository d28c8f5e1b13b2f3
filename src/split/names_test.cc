/*
 * Checks the naming steps one by one: building a name from its pattern, replacing characters a
 * file name must not hold, numbering names that clash, and deriving the base name from the inputs.
 * The name rule is passed explicitly as kExact and kWindows, so both behaviours are tested on
 * whatever platform runs the tests.
 */
#include "split/names.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace split {
namespace names_test {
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
  // Four digits are a minimum, not a limit: 12 becomes 0012 while 12345 keeps its five digits. In
  // the last case the two blanks are the separators around an empty format name.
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
  using base::NameRule;
  struct Case {
    std::string name;
    const char* exact;    // nullptr: unchanged
    const char* windows;  // nullptr: unchanged
  };
  // The Cyrillic letters are bytes above 0x7f and must not be mistaken for control characters. In
  // the NUL case the length 17 (4 + 13 characters) keeps the text from ending at the NUL, and the
  // literal is split because "\04" would be read as a single octal escape.
  const std::vector<Case> cases = {
      {"plans A3 (3 pg.).pdf", nullptr, nullptr},
      {"Формат А4 ; \"x\" (1 pg.).pdf", nullptr, "Формат А4 ; _x_ (1 pg.).pdf"},
      {"o A/4 (7 pg.).pdf", "o A_4 (7 pg.).pdf", "o A_4 (7 pg.).pdf"},
      {"../../etc/x.pdf", ".._.._etc_x.pdf", ".._.._etc_x.pdf"},
      {"a\\b c:d <e>|f?*.pdf", nullptr, "a_b c_d _e__f__.pdf"},
      // Control characters on every system: a NUL would cut the name at "a A".
      {"tab\there.pdf", "tab_here.pdf", "tab_here.pdf"},
      {std::string("a A\0" "4 (1 pg.).pdf", 17), "a A_4 (1 pg.).pdf", "a A_4 (1 pg.).pdf"},
      {"x\x1f\x7fy.pdf", "x__y.pdf", "x__y.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(safeOutputName(c.name, NameRule::kExact), c.exact != nullptr ? c.exact : c.name);
    EXPECT_EQ(safeOutputName(c.name, NameRule::kWindows), c.windows != nullptr ? c.windows : c.name);
  }
}

// Two jobs must never write one file: the later of two names that the file system takes
// for one file gets a number a person can read.
TEST(OutputNameTest, NamesOneFileSystemTakesForOneFileAreNumbered) {
  using base::NameRule;
  using Names = std::vector<std::string>;
  struct Case {
    const char* label;
    Names names;
    Names exact;
    Names windows;
  };
  // In the case with a taken number, the second a.pdf cannot become "a (2).pdf", which a later job
  // owns. "a (3).pdf" is free under the exact rule, but clashes with "A (3).pdf" once letter case
  // is ignored, so the Windows rule moves on to 4.
  const std::vector<Case> cases = {
      {"distinct names stay", {"x A3 (1 pg.).pdf", "x A4 (1 pg.).pdf"},
       {"x A3 (1 pg.).pdf", "x A4 (1 pg.).pdf"}, {"x A3 (1 pg.).pdf", "x A4 (1 pg.).pdf"}},
      {"equal names", {"a A_4 (1 pg.).pdf", "a A_4 (1 pg.).pdf", "a A_4 (1 pg.).pdf"},
       {"a A_4 (1 pg.).pdf", "a A_4 (1 pg.) (2).pdf", "a A_4 (1 pg.) (3).pdf"},
       {"a A_4 (1 pg.).pdf", "a A_4 (1 pg.) (2).pdf", "a A_4 (1 pg.) (3).pdf"}},
      {"letter case counts only where the file system ignores it",
       {"x A4 (1 pg.).pdf", "x a4 (1 pg.).pdf", "x Б (1 pg.).pdf", "x б (1 pg.).pdf"},
       {"x A4 (1 pg.).pdf", "x a4 (1 pg.).pdf", "x Б (1 pg.).pdf", "x б (1 pg.).pdf"},
       {"x A4 (1 pg.).pdf", "x a4 (1 pg.) (2).pdf", "x Б (1 pg.).pdf", "x б (1 pg.) (2).pdf"}},
      {"a number already taken by another output is skipped",
       {"a.pdf", "a.pdf", "a (2).pdf", "A (3).pdf"},
       {"a.pdf", "a (3).pdf", "a (2).pdf", "A (3).pdf"},
       {"a.pdf", "a (4).pdf", "a (2).pdf", "A (3).pdf"}},
      {"a name without .pdf gets the number at its end", {"n", "n"}, {"n", "n (2)"}, {"n", "n (2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(distinctNames(c.names, NameRule::kExact), c.exact);
    EXPECT_EQ(distinctNames(c.names, NameRule::kWindows), c.windows);
  }
}

TEST(AutoBaseNameTest, OneFileGivesItsNameWithoutExtension) {
  struct Case {
    std::vector<std::string> files;
    const char* want;
  };
  // The cut is made at the last dot, so report.final.pdf keeps its inner one, while .hidden starts
  // with its last dot and leaves an empty name. An empty list counts as "not one file" and gives
  // "merged". The backslash path is tested just where it is a separator.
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
    // front() on an empty vector is undefined, so the case without files needs its own label.
    SCOPED_TRACE(c.files.empty() ? "(none)" : c.files.front());
    EXPECT_EQ(autoBaseName(c.files), c.want);
  }
  // Equal names are kept, so the result still matches the inputs position by position.
  EXPECT_EQ(baseNames({"a/b/x.pdf", "y.PDF", "a/b/x.pdf"}),
            (std::vector<std::string>{"x.pdf", "y.PDF", "x.pdf"}));
  EXPECT_TRUE(baseNames({}).empty());
}

}  // namespace
}  // namespace names_test
}  // namespace split
