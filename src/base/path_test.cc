#include "base/path.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace base {
namespace {

struct Case {
  std::string_view in;
  std::string_view want;
};

#ifndef _WIN32

TEST(PathTest, CleanRemovesDotsDoubledAndTrailingSeparators) {
  const Case cases[] = {
      // Already clean.
      {"abc", "abc"},
      {"a/b/c", "a/b/c"},
      {".", "."},
      {"..", ".."},
      {"../../abc", "../../abc"},
      {"/abc", "/abc"},
      {"/", "/"},
      // Empty means the current folder.
      {"", "."},
      // Trailing and doubled separators.
      {"abc/def/", "abc/def"},
      {"./", "."},
      {"../../", "../.."},
      {"abc//def//ghi", "abc/def/ghi"},
      {"//abc", "/abc"},
      {"///abc//", "/abc"},
      // "." elements.
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"./docs", "docs"},
      // ".." elements cancel the element before them, but never the root.
      {"abc/def/ghi/../jkl", "abc/def/jkl"},
      {"abc/def/../ghi/../jkl", "abc/jkl"},
      {"abc/def/../..", "."},
      {"/abc/def/../..", "/"},
      {"abc/def/../../..", ".."},
      {"/abc/def/../../..", "/"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"/../abc", "/abc"},
      {"abc/../../././../def", "../../def"},
      // A backslash is an ordinary character of a name here.
      {"a\\..\\b", "a\\..\\b"},
      {"a\\b/../c", "c"},
      {"docs\\", "docs\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Clean(c.in), c.want);
  }
}

TEST(PathTest, JoinSkipsEmptyElementsAndCleans) {
  struct JoinCase {
    std::string_view a, b, want;
  };
  const JoinCase cases[] = {
      {"", "", ""},
      {"a", "", "a"},
      {"", "b", "b"},
      {"a", "b", "a/b"},
      {"a/", "b", "a/b"},
      {"/", "a", "/a"},
      {"./docs", "a.pdf", "docs/a.pdf"},
      {".", "a.pdf", "a.pdf"},
      {"docs", "../x.pdf", "x.pdf"},
      {"out\\", "r.csv", "out\\/r.csv"},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " + " + std::string(c.b));
    EXPECT_EQ(Join(c.a, c.b), c.want);
  }
  EXPECT_EQ(Join({"a", "", "b", "c.pdf"}), "a/b/c.pdf");
}

TEST(PathTest, SplitKeepsTheSeparatorWithTheFolder) {
  struct SplitCase {
    std::string_view in, dir, file;
  };
  const SplitCase cases[] = {
      {"a/b", "a/", "b"},
      {"a/b/", "a/b/", ""},
      {"a", "", "a"},
      {"/", "/", ""},
      {"/x.pdf", "/", "x.pdf"},
      {"a\\b", "", "a\\b"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.in);
    SplitPath got = Split(c.in);
    EXPECT_EQ(got.dir, c.dir);
    EXPECT_EQ(got.file, c.file);
  }
}

TEST(PathTest, DirDropsTheLastElement) {
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"/.", "/"},
      {"/", "/"},
      {"////", "/"},
      {"/foo", "/"},
      {"x/", "x"},
      {"abc", "."},
      {"abc/def", "abc"},
      {"a/b/c.x", "a/b"},
      {"./r.csv", "."},
      {"reports//r.json", "reports"},
      {"r\\list.csv", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Dir(c.in), c.want);
  }
}

TEST(PathTest, BaseIsTheLastElement) {
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"/.", "."},
      {"/", "/"},
      {"////", "/"},
      {"x/", "x"},
      {"abc", "abc"},
      {"abc/def", "def"},
      {"a/b/c.", "c."},
      {"a/b/.x", ".x"},
      {"a\\b", "a\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Base(c.in), c.want);
  }
}

TEST(PathTest, OnlySlashSeparatesButBothCountWhereAsked) {
  EXPECT_TRUE(IsPathSeparator('/'));
  EXPECT_FALSE(IsPathSeparator('\\'));
  EXPECT_EQ(VolumeNameLength("C:\\jobs"), 0u);
  EXPECT_EQ(ToPlatformSeparators("out\\sub/x"), "out/sub/x");
}

#else

TEST(PathTest, WindowsCleanUsesBackslashAndKeepsTheVolume) {
  const Case cases[] = {
      {"c:", "c:."},
      {"c:\\", "c:\\"},
      {"c:\\abc\\..\\..\\.\\", "c:\\"},
      {"c:/abc/def", "c:\\abc\\def"},
      {"\\\\host\\share", "\\\\host\\share"},
      {"\\\\host\\share\\x\\..", "\\\\host\\share\\"},
      {"abc/def\\..", "abc"},
      {"a/../c:", ".\\c:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Clean(c.in), c.want);
  }
  EXPECT_EQ(Dir("C:\\jobs.2024\\out"), "C:\\jobs.2024");
  EXPECT_EQ(Base("C:\\jobs\\"), "jobs");
  EXPECT_EQ(Join("docs", "a.pdf"), "docs\\a.pdf");
}

#endif

TEST(PathTest, LabelHonoursBothSeparators) {
  const Case cases[] = {
      {"scans/a.pdf", "a.pdf"},
      {"scans\\a.pdf", "a.pdf"},
      {"a.pdf", "a.pdf"},
      {"dir/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Label(c.in), c.want);
  }
}

}  // namespace
}  // namespace base
