#include "base/fs.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/path.h"
#include "base/testing/system_error.h"
#include "base/testing/temp_dir.h"

namespace base {
namespace fs_test {
namespace {

// Each test works in a fresh folder under the system's temporary folder. Names that differ
// only in letter case are the same file on Windows: the portable tests avoid them.
class FsTest : public ::testing::Test {
 protected:
  std::string at(const std::string& rel) const { return dir_.File(rel); }
  // The content is a single byte: the size checks in the Stat tests count on it.
  void file(const std::string& rel) { dir_.Write(rel, "x"); }
  void dir(const std::string& rel) { dir_.MakeDir(rel); }
  /// at(rel) as the program writes paths it makes itself: with the platform's separator.
  std::string native(const std::string& rel) const { return ToPlatformSeparators(at(rel)); }

  // GoogleTest builds a new fixture object for each test, so no test sees another's files.
  testing::TempDir dir_;
};

TEST_F(FsTest, StatAndLstatTellFilesFromFolders) {
  file("a.pdf");
  dir("sub");
  struct Case {
    std::string rel;
    FileType type;
  };
  const Case cases[] = {{"a.pdf", FileType::kRegular}, {"sub", FileType::kDirectory}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    auto st = Stat(at(c.rel));
    ASSERT_TRUE(st.has_value()) << st.error().message;
    EXPECT_EQ(st->type, c.type);
    auto lst = Lstat(at(c.rel));
    ASSERT_TRUE(lst.has_value()) << lst.error().message;
    EXPECT_EQ(lst->type, c.type);
  }
  EXPECT_EQ(Stat(at("a.pdf"))->size, 1);
  EXPECT_EQ(Lstat(at("a.pdf"))->size, 1);

  // Two ways to be absent: the last element, or the folder before it. Windows has separate error
  // codes for them, yet both must read the same here.
  for (const char* rel : {"missing", "missing/a.pdf"}) {
    SCOPED_TRACE(rel);
    auto st = Stat(at(rel));
    ASSERT_FALSE(st.has_value());
    EXPECT_TRUE(testing::IsSystemError(st.error().message, "", "no such file or directory"));
    auto lst = Lstat(at(rel));
    ASSERT_FALSE(lst.has_value());
    EXPECT_TRUE(testing::IsSystemError(lst.error().message, "", "no such file or directory"));
  }
}

#ifndef _WIN32  // making links needs privileges on Windows
TEST_F(FsTest, StatFollowsLinksAndLstatDoesNot) {
  file("a.pdf");
  dir("sub");
  // A relative target is resolved from the folder that holds the link, not from the current
  // folder, so plain names are enough here.
  std::filesystem::create_symlink("a.pdf", at("to-file"));
  std::filesystem::create_symlink("sub", at("to-dir"));
  std::filesystem::create_symlink("missing", at("dangling"));

  struct Case {
    std::string rel;
    FileType stat, lstat;
  };
  const Case cases[] = {
      {"to-file", FileType::kRegular, FileType::kLink},
      {"to-dir", FileType::kDirectory, FileType::kLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    auto st = Stat(at(c.rel));
    ASSERT_TRUE(st.has_value()) << st.error().message;
    EXPECT_EQ(st->type, c.stat);
    auto lst = Lstat(at(c.rel));
    ASSERT_TRUE(lst.has_value()) << lst.error().message;
    EXPECT_EQ(lst->type, c.lstat);
  }
  // This is the target's one byte. The link's own size would be the length of its text, 5 for
  // "a.pdf".
  EXPECT_EQ(Stat(at("to-file"))->size, 1);

  auto dangling = Stat(at("dangling"));
  ASSERT_FALSE(dangling.has_value());
  EXPECT_EQ(dangling.error().message, "no such file or directory");
  // The link itself exists although its target does not, so only the call that follows it fails.
  EXPECT_EQ(Lstat(at("dangling"))->type, FileType::kLink);
}

TEST_F(FsTest, FollowLinksFindsTheFileBehindEveryLink) {
  // No dir("sub") comes first: the test relies on Write making the parent folder.
  dir_.Write("sub/a.pdf", "x");
  std::filesystem::create_symlink("sub/a.pdf", at("one"));
  std::filesystem::create_symlink("one", at("two"));
  std::filesystem::create_symlink("../one", at("sub/up"));
  std::filesystem::create_symlink("nothing.pdf", at("sub/dangling"));
  std::filesystem::create_symlink(at("sub"), at("linked-dir"));
  // Creating a link does not check its target, so loop-a can point to loop-b before that exists.
  std::filesystem::create_symlink("loop-b", at("loop-a"));
  std::filesystem::create_symlink("loop-a", at("loop-b"));
  struct Case {
    std::string rel;
    std::string want;  // the path FollowLinks gives, or the error
  };
  // Each link's text replaces the last element of the path so far. "sub/up" holds "../one", giving
  // sub/../one; that holds "sub/a.pdf", giving sub/../sub/a.pdf. The ".." stays, as dropping it
  // with the element before it could name another file when that element is a folder link. A path
  // whose end does not exist is a result, not an error.
  const std::vector<Case> cases = {
      {"sub/a.pdf", at("sub/a.pdf")},
      {"missing.pdf", at("missing.pdf")},
      {"one", at("sub/a.pdf")},
      {"two", at("sub/a.pdf")},
      {"sub/up", at("sub/../sub/a.pdf")},
      {"sub/dangling", at("sub/nothing.pdf")},
      // Only the last element is followed: the file is reached through the folder's link.
      {"linked-dir/a.pdf", at("linked-dir/a.pdf")},
      {"loop-a", "too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    auto got = FollowLinks(at(c.rel));
    // One comparison covers both outcomes: a path where the loop error is due, or an error where a
    // path is due, shows up as a mismatch.
    EXPECT_EQ(got.has_value() ? *got : got.error().message, c.want);
  }
}
#endif

TEST_F(FsTest, ReadDirSortsByteWiseAndReportsOwnTypes) {
  file("b.pdf");
  file("A.PDF");
  file("a.txt");
  dir("a");
  // In byte order capitals come before small letters, and a name before its longer forms: A.PDF,
  // a, a.txt, b.pdf.
  std::map<std::string, FileType> want = {{"A.PDF", FileType::kRegular},
                                          {"a", FileType::kDirectory},
                                          {"a.txt", FileType::kRegular},
                                          {"b.pdf", FileType::kRegular}};
#ifndef _WIN32
  // Here a name that differs only in case is another file, and a link is its own entry.
  file("a.pdf");
  // The link points to a folder, so a type taken from the target would be kDirectory and fail the
  // check below.
  std::filesystem::create_symlink("a", at("link"));
  want["a.pdf"] = FileType::kRegular;
  want["link"] = FileType::kLink;
#endif

  auto entries = ReadDir(dir_.path());
  ASSERT_TRUE(entries.has_value()) << entries.error().message;
  std::vector<std::string> names;
  for (const DirEntry& e : *entries) {
    names.push_back(e.name);
    SCOPED_TRACE(e.name);
    // Must come before want[e.name]: operator[] would insert an unknown name, which would then
    // turn up in `sorted` as if it had been expected.
    ASSERT_TRUE(want.contains(e.name));
    EXPECT_EQ(e.type, want[e.name]);
  }
  std::vector<std::string> sorted;
  for (const auto& [name, type] : want) sorted.push_back(name);  // std::map: byte order
  // Comparing whole lists checks the order and also catches an entry that ReadDir left out, which
  // the loop above cannot notice.
  EXPECT_EQ(names, sorted);
}

TEST_F(FsTest, ReadDirOfAnEmptyFolderIsEmpty) {
  dir("empty");
  auto entries = ReadDir(at("empty"));
  ASSERT_TRUE(entries.has_value()) << entries.error().message;
  EXPECT_TRUE(entries->empty());
}

TEST_F(FsTest, ReadDirNamesTheFolderItCannotOpen) {
  file("plain");
  auto missing = ReadDir(at("missing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(testing::IsSystemError(missing.error().message, "open \"" + at("missing") + "\"",
                                     "no such file or directory"));
  auto notDir = ReadDir(at("plain"));
  ASSERT_FALSE(notDir.has_value());
  EXPECT_TRUE(testing::IsSystemError(notDir.error().message, "open \"" + at("plain") + "\"",
                                     "not a directory"));
}

TEST_F(FsTest, WalkTreeVisitsInNameOrderAFolderBeforeItsContents) {
  // The names are chosen so that order within a folder differs from order of whole paths. By whole
  // path "docs/a.txt" would come before "docs/a/c.pdf", since '.' is a smaller byte than '/'; the
  // walk must finish folder "a" before it reaches "a.txt".
  dir("docs/a/deeper");
  file("docs/b.pdf");
  file("docs/A.PDF");
  file("docs/a/c.pdf");
  file("docs/a/deeper/d.pdf");
  file("docs/a.txt");

  std::vector<std::string> seen;
  // The trailing slash must not show up as a doubled separator in the paths, and the root itself
  // is not reported.
  auto walked = WalkTree(at("docs/"), [&](const WalkEntry& e) {
    seen.push_back(e.type == FileType::kDirectory ? e.path + " (dir)" : e.path);
  });
  ASSERT_TRUE(walked.has_value()) << walked.error().message;
  // The paths are the root joined with the names, cleaned: platform separators only.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      native("docs/A.PDF"), native("docs/a") + " (dir)",
                      native("docs/a/c.pdf"), native("docs/a/deeper") + " (dir)",
                      native("docs/a/deeper/d.pdf"), native("docs/a.txt"), native("docs/b.pdf")}));
}

#ifndef _WIN32  // making links needs privileges on Windows
TEST_F(FsTest, WalkTreeDoesNotEnterFolderLinks) {
  dir("docs");
  file("docs/a.pdf");
  // Gives the linked folder some content: if the walk entered the link, docs/z-link/x.pdf would
  // appear in the list.
  file("other/x.pdf");
  std::filesystem::create_symlink("../other", at("docs/z-link"));

  std::vector<std::string> seen;
  auto walked = WalkTree(at("docs"), [&](const WalkEntry& e) {
    // Cuts off the test folder and the one separator after it, so the expected paths can be
    // written relative.
    std::string rel = e.path.substr(dir_.path().size() + 1);
    if (e.type == FileType::kLink) rel += " (link)";
    seen.push_back(rel);
  });
  ASSERT_TRUE(walked.has_value()) << walked.error().message;
  EXPECT_EQ(seen, (std::vector<std::string>{"docs/a.pdf", "docs/z-link (link)"}));
}
#endif

TEST_F(FsTest, WalkTreeFailsWhenTheRootIsNoFolder) {
  file("a.pdf");
  // A plain file as root is an error, not a walk with one entry.
  auto walked = WalkTree(at("a.pdf"), [](const WalkEntry&) {});
  ASSERT_FALSE(walked.has_value());
  EXPECT_TRUE(testing::IsSystemError(walked.error().message, "open \"" + at("a.pdf") + "\"",
                                     "not a directory"));
}

#ifndef _WIN32  // POSIX permission bits
TEST_F(FsTest, WalkTreeStopsAtAnUnreadableSubfolder) {
  // Permission bits do not stop root, so the walk would succeed and the test would fail for no
  // fault of the code.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  dir("docs/locked");
  file("docs/locked/x.pdf");
  file("docs/z.pdf");
  ::chmod(at("docs/locked").c_str(), 0);
  std::vector<std::string> seen;
  // No assertion may stand between the two chmod calls: a failed one returns at once and leaves a
  // folder that cannot be listed, nor its file removed, when the temporary folder is cleaned up.
  auto walked = WalkTree(at("docs"), [&](const WalkEntry& e) { seen.push_back(e.path); });
  ::chmod(at("docs/locked").c_str(), 0755);
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(walked.error().message, "open \"" + at("docs/locked") + "\": permission denied");
  // The folder is reported before it is opened, so it is in the list although reading it failed.
  // z.pdf comes later in name order and is never reached.
  EXPECT_EQ(seen, std::vector<std::string>{at("docs/locked")});
}

TEST_F(FsTest, MakeDirsGivesModeRwxrXrX) {
  // The mask belongs to the whole process and would otherwise vary with the user's shell. With 022
  // even a requested 0777 ends as 0755. It is restored before the first assertion, which could
  // leave the test early.
  mode_t old = ::umask(022);
  auto made = MakeDirs(at("out/a/b/"));
  ::umask(old);
  ASSERT_TRUE(made.has_value()) << made.error().message;
  for (const char* rel : {"out", "out/a", "out/a/b"}) {
    SCOPED_TRACE(rel);
    struct stat st;
    ASSERT_EQ(::stat(at(rel).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Masking with 0777 leaves out the file-type bits and any set-group-ID bit inherited from the
    // parent.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
  }
}
#endif

TEST_F(FsTest, MakeDirsCreatesEveryMissingParent) {
  struct Case {
    std::string path;
    std::vector<std::string> made;  ///< below the test's folder
  };
  // The cases run in order in one folder, and `made` lists what each adds: the second finds out/a
  // from the first and adds only "c". Trailing and doubled separators must not count as elements.
  const Case cases[] = {
      {at("out/a/b/"), {"out", "out/a", "out/a/b"}},
      {at("out/a/c"), {"out/a/c"}},
      {at("out//d"), {"out/d"}},
#ifdef _WIN32
      {dir_.path() + "\\win\\a\\b\\", {"win", "win/a", "win/a/b"}},
      {dir_.path() + "\\win/c\\d", {"win/c", "win/c/d"}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto made = MakeDirs(c.path);
    ASSERT_TRUE(made.has_value()) << made.error().message;
    for (const std::string& rel : c.made) {
      EXPECT_TRUE(std::filesystem::is_directory(testing::FsPath(at(rel)))) << rel;
    }
  }
  EXPECT_TRUE(MakeDirs(at("out/a")).has_value()) << "an existing folder is no error";
  EXPECT_TRUE(MakeDirs(".").has_value());
}

TEST_F(FsTest, MakeDirsFailsOnAFileInTheWay) {
  file("f");
  // However deep the path goes, the error names "f", the element that blocks it, and not the path
  // asked for.
  for (const char* rel : {"f", "f/sub", "f/sub/deeper"}) {
    SCOPED_TRACE(rel);
    auto made = MakeDirs(at(rel));
    ASSERT_FALSE(made.has_value());
    EXPECT_TRUE(testing::IsSystemError(made.error().message, "mkdir \"" + at("f") + "\"",
                                       "not a directory"));
  }
}

// A report or an output must not land on an input because its path is written another way.
TEST_F(FsTest, SameFileComparesFilesNotTexts) {
  file("a.pdf");
  file("b.pdf");
  // Needed for "sub/../a.pdf" too: POSIX systems look up each element, so the path fails if "sub"
  // does not exist.
  dir("sub");
  file("sub/a.pdf");
  struct Case {
    std::string a, b;
    bool same;
  };
  // In the last two cases even the folder is absent, so the system has nothing to compare and the
  // answer must come from the paths: "missing/./new.pdf" reduces to "missing/new.pdf".
  const std::vector<Case> cases = {
      {at("a.pdf"), at("a.pdf"), true},
      {at("a.pdf"), at("sub/../a.pdf"), true},
      {at("a.pdf"), at("./sub/.././a.pdf"), true},
      {at("a.pdf"), at("b.pdf"), false},
      {at("a.pdf"), at("sub/a.pdf"), false},
      {at("a.pdf"), at("new.pdf"), false},
      // Files still to be written: one folder and one name.
      {at("new.pdf"), at("sub/../new.pdf"), true},
      {at("new.pdf"), at("sub/new.pdf"), false},
      {at("new.pdf"), at("other.pdf"), false},
      {at("missing/new.pdf"), at("missing/./new.pdf"), true},
      {at("missing/new.pdf"), at("missing/x.pdf"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a + " | " + c.b);
    EXPECT_EQ(SameFile(c.a, c.b), c.same);
    // The answer must not depend on the order of the arguments, also when only one of the files
    // exists.
    EXPECT_EQ(SameFile(c.b, c.a), c.same);
  }
#ifdef _WIN32
  EXPECT_TRUE(SameFile(at("a.pdf"), at("A.PDF")));
  EXPECT_TRUE(SameFile(at("new.pdf"), at("NEW.pdf")));
#else
  ASSERT_EQ(::symlink(at("a.pdf").c_str(), at("link.pdf").c_str()), 0);
  // A hard link is a second name for the same file with no target to follow, so resolving paths
  // cannot reveal it; the file's identity has to be compared.
  ASSERT_EQ(::link(at("b.pdf").c_str(), at("hard.pdf").c_str()), 0);
  EXPECT_TRUE(SameFile(at("link.pdf"), at("a.pdf")));
  EXPECT_TRUE(SameFile(at("hard.pdf"), at("b.pdf")));
  EXPECT_FALSE(SameFile(at("new.pdf"), at("NEW.pdf")));
#endif
}

}  // namespace
}  // namespace fs_test
}  // namespace base
