/*
 * Checks wildcard matching in two layers. The Match tests feed tables of pattern, name and
 * expected outcome to one helper and touch no files. The GlobFsTest tests build a small folder
 * tree, put its path in front of a relative pattern and compare the paths found, made relative
 * again. Rows that depend on the separator are chosen by platform, because a backslash separates
 * on Windows and is an ordinary character elsewhere.
 */
#include "cli/glob.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/path.h"
#include "base/testing/temp_dir.h"

namespace cli {
namespace glob_test {
namespace {

using Paths = std::vector<std::string>;

// A malformed pattern is kept apart from a plain mismatch, since Match returns an error for the
// one and false for the other.
enum Want { kNo, kYes, kBad };

struct MatchCase {
  std::string pattern;
  std::string name;
  Want want;
};

// A failed ASSERT leaves only this helper, skipping the rest of its table, and the calling test
// goes on. The trace is needed because failures from all tables point at the same lines here.
void checkMatches(const std::vector<MatchCase>& cases) {
  for (const MatchCase& c : cases) {
    SCOPED_TRACE("pattern " + c.pattern + " name " + c.name);
    auto got = Match(c.pattern, c.name);
    if (c.want == kBad) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().message, "syntax error in pattern");
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(*got, c.want == kYes);
    }
  }
}

TEST(GlobTest, MatchStarsQuestionMarksAndLiterals) {
  checkMatches({
      {"abc", "abc", kYes},
      {"abc", "abd", kNo},
      {"abc", "ab", kNo},
      {"*", "abc", kYes},
      {"*", "", kYes},
      {"*c", "abc", kYes},
      {"a*", "a", kYes},
      {"a*", "abc", kYes},
      {"*x", "xxx", kYes},
      {"a*b*c*d*e*/f", "axbxcxdxe/f", kYes},
      {"a*b*c*d*e*/f", "axbxcxdxexxx/f", kYes},
      {"a*b*c*d*e*/f", "axbxcxdxe/xxx/f", kNo},
      {"a*b*c*d*e*/f", "axbxcxdxexxx/fff", kNo},
      {"a*b?c*x", "abxbbxdbxebxczzx", kYes},
      {"a*b?c*x", "abxbbxdbxebxczzy", kNo},
      {"a?b", "a☺b", kYes},
      {"a???b", "a☺b", kNo},
      {"?", "ж", kYes},
      {"*.pdf", "scan.pdf", kYes},
      {"*.pdf", "scan.pdf.bak", kNo},
  });
}

// Each chunk between stars is fitted at its leftmost place and never revisited, so a
// pattern of many stars costs the name's length times the pattern's, not exponential
// time. These rows would not finish with a matcher that backtracks into every star.
TEST(GlobTest, ManyStarsAgainstLongNamesDoNotBacktrack) {
  // In the first row the seven "*a" chunks take the first seven letters, then "*b" is tried once
  // at each place in the remaining 3993 and fails for good.
  const std::string as(4000, 'a');
  checkMatches({
      {"*a*a*a*a*a*a*b", as, kNo},
      {"*a*a*a*a*a*a*b", as + "b", kYes},
      {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", as, kNo},
      {"a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*[b-c]", as + "c", kYes},
      {"*?*?*?*?*?*?*?*?*?*?*?*?*b", as, kNo},
      {"*a*a*a*a*a*a*b", as + "/b", kNo},
  });
}

TEST(GlobTest, MatchNeverCrossesASeparator) {
  checkMatches({
      {"a*", "ab/c", kNo},
      {"a*/b", "abc/b", kYes},
      {"a*/b", "a/c/b", kNo},
      {"a?b", "a/b", kNo},
      {"a*b", "a/b", kNo},
      {"*", "a/b", kNo},
#ifdef _WIN32
      // A backslash separates too.
      {"a*", "ab\\c", kNo},
      {"a*\\b", "abc\\b", kYes},
      {"a*\\b", "a\\c\\b", kNo},
      {"a?b", "a\\b", kNo},
      {"a*b", "a\\b", kNo},
      {"*", "a\\b", kNo},
#endif
  });
}

TEST(GlobTest, MatchClasses) {
  // Ranges compare code points: "A" (0x41) lies below "a" (0x61), so "[a-ζ]" leaves it out. In the
  // "счёт.pdf" row only the first letter has to be in the range; the star takes the rest. A star
  // inside brackets is an ordinary class member and does not split the pattern.
  checkMatches({
      {"ab[c]", "abc", kYes},
      {"ab[b-d]", "abc", kYes},
      {"ab[e-g]", "abc", kNo},
      {"ab[^c]", "abc", kNo},
      {"ab[^b-d]", "abc", kNo},
      {"ab[^e-g]", "abc", kYes},
      {"[ab].pdf", "b.pdf", kYes},
      {"[ab].pdf", "c.pdf", kNo},
      {"[a-cx-z]1", "y1", kYes},
      {"a[^a]b", "a☺b", kYes},
      {"a[^a][^a][^a]b", "a☺b", kNo},
      {"[a-ζ]*", "α", kYes},
      {"*[a-ζ]", "A", kNo},
      {"[а-я]*.pdf", "счёт.pdf", kYes},
      {"[*]", "*", kYes},
      {"[?]x", "ax", kNo},
  });
}

TEST(GlobTest, MatchIsCaseSensitiveAndTreatsDotNamesLikeOthers) {
  checkMatches({
      {"*.pdf", "PLAN.PDF", kNo},
      {"*.PDF", "PLAN.PDF", kYes},
      {"*", ".hidden", kYes},
      {"*.pdf", ".pdf", kYes},
      {"?a", ".a", kYes},
  });
}

#ifndef _WIN32
// With no escapes, "[\\]a]" is a class holding only a backslash, closed by the first "]", followed
// by the literal text "a]".
TEST(GlobTest, MatchTakesABackslashLiterallyHere) {
  checkMatches({
      {"a\\b", "a\\b", kYes},
      {"a\\*b", "a*b", kNo},
      {"a\\*b", "a\\xb", kYes},
      {"\\", "\\", kYes},
      {"*", "a\\b", kYes},
      {"[\\]", "\\", kYes},
      {"[\\]a]", "\\a]", kYes},
  });
}
#endif

TEST(GlobTest, MalformedPatternsFailEvenWithoutAMatch) {
  // A dash counts only between two characters: in "[a-b-c]" the range a-b is complete, and the
  // next dash stands where a character must begin.
  checkMatches({
      {"[", "a", kBad},
      {"[^", "a", kBad},
      {"[^bc", "a", kBad},
      {"a[", "a", kBad},
      {"a[", "ab", kBad},
      {"a[", "x", kBad},
      {"a/b[", "x", kBad},
      {"[]", "]", kBad},
      {"[]a]", "]", kBad},
      {"[^]", "x", kBad},
      {"[-]", "-", kBad},
      {"[x-]", "x", kBad},
      {"[-x]", "x", kBad},
      {"[a-b-c]", "a", kBad},
      {"[z-", "z", kBad},
      {"[*", "x", kBad},
      // The name fails early; the bad class later is still found.
      {"x*[", "abc", kBad},
      {"b*[]", "zzz", kBad},
      {"a*b*[", "nothing", kBad},
      {"*.pdf[", "", kBad},
      // An invalid UTF-8 byte inside a class.
      {"[\xff]", "a", kBad},
  });
}

// A scratch folder with a few files and folders in it.
class GlobFsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"docs/a", "drafts", "empty"}) dir_.MakeDir(d);
    for (const char* f : {"a.pdf", "b.pdf", "c.txt", ".hidden.pdf", "docs/x.pdf", "docs/Y.PDF",
                          "docs/a/z.pdf", "drafts/x.pdf"}) {
      dir_.Write(f, "x");
    }
  }
  std::string at(const std::string& rel) const { return dir_.File(rel); }
  /// The matches of the pattern `rel` written below the folder, relative to the folder.
  /// Matches are cleaned, so the folder comes back with the platform's separator.
  Paths glob(const std::string& rel) {
    // The scratch folder's own path becomes part of the pattern, so it must not contain "*", "?"
    // or "[".
    auto got = Glob(at(rel));
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the result is tested again before it is read.
    EXPECT_TRUE(got.has_value()) << got.error().message;
    Paths out;
    if (!got) return out;
    const std::string root = base::ToPlatformSeparators(dir_.path()) + base::kPathSeparator;
    // A path outside the folder is kept whole, so it shows up in the comparison.
    for (const std::string& p : *got) out.push_back(p.starts_with(root) ? p.substr(root.size()) : p);
    return out;
  }

  base::testing::TempDir dir_;
};

TEST_F(GlobFsTest, GlobFindsNamesInEachFolderInNameOrder) {
  struct Case {
    std::string pattern;
    Paths want;
  };
  const Case cases[] = {
      {"*.pdf", {".hidden.pdf", "a.pdf", "b.pdf"}},
      {"[ab].pdf", {"a.pdf", "b.pdf"}},
      {"[^a]*.pdf", {".hidden.pdf", "b.pdf"}},
      {"?.*", {"a.pdf", "b.pdf", "c.txt"}},
      {"do?s", {"docs"}},
      {"docs/../*.txt", {"c.txt"}},
      {"empty/*", {}},
      {"missing/*.pdf", {}},
      {"a.pdf/*", {}},
#ifdef _WIN32
      // Joined and cleaned with "\", whichever separator the pattern was written with.
      {"d*/x.pdf", {"docs\\x.pdf", "drafts\\x.pdf"}},
      {"d*/*", {"docs\\Y.PDF", "docs\\a", "docs\\x.pdf", "drafts\\x.pdf"}},
      {"*/*/*.pdf", {"docs\\a\\z.pdf"}},
      {"docs/*.pdf", {"docs\\x.pdf"}},
      {"./docs//*.pdf", {"docs\\x.pdf"}},
#else
      {"d*/x.pdf", {"docs/x.pdf", "drafts/x.pdf"}},
      {"d*/*", {"docs/Y.PDF", "docs/a", "docs/x.pdf", "drafts/x.pdf"}},
      {"*/*/*.pdf", {"docs/a/z.pdf"}},
      {"docs/*.pdf", {"docs/x.pdf"}},
      {"./docs//*.pdf", {"docs/x.pdf"}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(glob(c.pattern), c.want);
  }
}

#ifdef _WIN32
TEST_F(GlobFsTest, GlobTakesABackslashAsASeparator) {
  struct Case {
    std::string pattern;
    Paths want;
  };
  const Case cases[] = {
      {"docs\\*.pdf", {"docs\\x.pdf"}},
      {"d*\\x.pdf", {"docs\\x.pdf", "drafts\\x.pdf"}},
      {"*\\*\\*.pdf", {"docs\\a\\z.pdf"}},
      {".\\docs\\\\*.pdf", {"docs\\x.pdf"}},
      {"docs\\a\\..\\..\\?.txt", {"c.txt"}},
      {"docs/a\\*", {"docs\\a\\z.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(glob(c.pattern), c.want);
  }
}
#else
TEST_F(GlobFsTest, GlobTakesABackslashAsPartOfTheName) {
  dir_.Write("docs\\w.pdf", "x");
  EXPECT_EQ(glob("docs\\*.pdf"), Paths{"docs\\w.pdf"});
}
#endif

TEST_F(GlobFsTest, GlobReportsOnlyAMalformedPattern) {
  // "missing/[a" fails although its folder does not exist, because Glob checks the pattern's
  // syntax against an empty name before it looks at the disk.
  for (const char* rel : {"[", "missing/[a", "docs/*[]", "d[*/x.pdf",
#ifdef _WIN32
                          "missing\\[a", "d[*\\x.pdf",
#endif
                          "docs/*.pdf["}) {
    SCOPED_TRACE(rel);
    auto got = Glob(at(rel));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "syntax error in pattern");
  }
}

#ifndef _WIN32  // POSIX permission bits
TEST_F(GlobFsTest, GlobSkipsFoldersItCannotRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  ::chmod(at("drafts").c_str(), 0);
  // The folder still matches "d*" but cannot be listed, so it adds nothing. The result is compared
  // only after the permissions are restored.
  Paths got = glob("d*/x.pdf");
  ::chmod(at("drafts").c_str(), 0755);
  EXPECT_EQ(got, Paths{"docs/x.pdf"});
}
#endif

}  // namespace
}  // namespace glob_test
}  // namespace cli
