#include "base/fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/path.h"

namespace base {
namespace {

// A fresh folder under the system's temporary folder, removed with everything in it.
class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sheetsort-fs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::string at(const std::string& rel) const { return root_ + "/" + rel; }
  void file(const std::string& rel) { std::ofstream(at(rel)) << "x"; }
  void dir(const std::string& rel) { std::filesystem::create_directories(at(rel)); }

  std::string root_;
};

TEST_F(FsTest, StatFollowsLinksAndLstatDoesNot) {
  file("a.pdf");
  dir("sub");
  std::filesystem::create_symlink("a.pdf", at("to-file"));
  std::filesystem::create_symlink("sub", at("to-dir"));
  std::filesystem::create_symlink("missing", at("dangling"));

  struct Case {
    std::string rel;
    FileType stat, lstat;
  };
  const Case cases[] = {
      {"a.pdf", FileType::kRegular, FileType::kRegular},
      {"sub", FileType::kDirectory, FileType::kDirectory},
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
  EXPECT_EQ(Stat(at("a.pdf"))->size, 1);

  auto dangling = Stat(at("dangling"));
  ASSERT_FALSE(dangling.has_value());
  EXPECT_EQ(dangling.error().message, "no such file or directory");
  EXPECT_EQ(Lstat(at("dangling"))->type, FileType::kLink);
}

TEST_F(FsTest, ReadDirSortsByteWiseAndReportsOwnTypes) {
  file("b.pdf");
  file("A.PDF");
  file("a.pdf");
  dir("a");
  std::filesystem::create_symlink("a", at("link"));

  auto entries = ReadDir(root_);
  ASSERT_TRUE(entries.has_value()) << entries.error().message;
  std::vector<std::string> names;
  for (const DirEntry& e : *entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.PDF", "a", "a.pdf", "b.pdf", "link"}));
  EXPECT_EQ((*entries)[1].type, FileType::kDirectory);
  EXPECT_EQ((*entries)[2].type, FileType::kRegular);
  EXPECT_EQ((*entries)[4].type, FileType::kLink);
}

TEST_F(FsTest, ReadDirNamesTheFolderItCannotOpen) {
  file("plain");
  auto missing = ReadDir(at("missing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "open \"" + at("missing") + "\": no such file or directory");
  auto notDir = ReadDir(at("plain"));
  ASSERT_FALSE(notDir.has_value());
  EXPECT_EQ(notDir.error().message, "open \"" + at("plain") + "\": not a directory");
}

TEST_F(FsTest, WalkTreeVisitsInNameOrderWithoutEnteringFolderLinks) {
  dir("docs/a");
  dir("other");
  file("docs/b.pdf");
  file("docs/A.PDF");
  file("docs/a/c.pdf");
  file("docs/a.pdf");
  file("other/x.pdf");
  std::filesystem::create_symlink("../other", at("docs/z-link"));

  std::vector<std::string> seen;
  auto walked = WalkTree(at("docs/"), [&](const WalkEntry& e) {
    std::string rel = e.path.substr(root_.size() + 1);
    if (e.type == FileType::kDirectory) rel += " (dir)";
    if (e.type == FileType::kLink) rel += " (link)";
    seen.push_back(rel);
  });
  ASSERT_TRUE(walked.has_value()) << walked.error().message;
  EXPECT_EQ(seen, (std::vector<std::string>{"docs/A.PDF", "docs/a (dir)", "docs/a/c.pdf",
                                            "docs/a.pdf", "docs/b.pdf", "docs/z-link (link)"}));
}

TEST_F(FsTest, WalkTreeFailsWhenTheRootIsNoFolder) {
  file("a.pdf");
  auto walked = WalkTree(at("a.pdf"), [](const WalkEntry&) {});
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(walked.error().message, "open \"" + at("a.pdf") + "\": not a directory");
}

TEST_F(FsTest, WalkTreeStopsAtAnUnreadableSubfolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  dir("docs/locked");
  file("docs/locked/x.pdf");
  file("docs/z.pdf");
  ::chmod(at("docs/locked").c_str(), 0);
  std::vector<std::string> seen;
  auto walked = WalkTree(at("docs"), [&](const WalkEntry& e) { seen.push_back(e.path); });
  ::chmod(at("docs/locked").c_str(), 0755);
  ASSERT_FALSE(walked.has_value());
  EXPECT_EQ(walked.error().message, "open \"" + at("docs/locked") + "\": permission denied");
  EXPECT_EQ(seen, std::vector<std::string>{at("docs/locked")});
}

TEST_F(FsTest, MakeDirsCreatesParentsWithModeRwxrXrX) {
  mode_t old = ::umask(022);
  auto made = MakeDirs(at("out/a/b/"));
  ::umask(old);
  ASSERT_TRUE(made.has_value()) << made.error().message;
  for (const char* rel : {"out", "out/a", "out/a/b"}) {
    SCOPED_TRACE(rel);
    struct stat st;
    ASSERT_EQ(::stat(at(rel).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0755u);
  }
  EXPECT_TRUE(MakeDirs(at("out/a")).has_value()) << "an existing folder is no error";
  EXPECT_TRUE(MakeDirs(".").has_value());
}

TEST_F(FsTest, MakeDirsFailsOnAFileInTheWay) {
  file("f");
  const std::string want = "mkdir \"" + at("f") + "\": not a directory";
  for (const char* rel : {"f", "f/sub", "f/sub/deeper"}) {
    SCOPED_TRACE(rel);
    auto made = MakeDirs(at(rel));
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().message, want);
  }
}

}  // namespace
}  // namespace base
