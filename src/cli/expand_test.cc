#include "cli/expand.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cli {
namespace {

using Paths = std::vector<std::string>;

std::string joined(const Paths& args) {
  std::string s;
  for (const std::string& a : args) s.append("[").append(a).append("]");
  return s;
}

// Removes `name` below the folder `parentFd` with everything in it, one level at a time
// relative to open folders, so trees deeper than the longest path the system takes go too.
void removeTreeAt(int parentFd, const std::string& name) {
  if (::unlinkat(parentFd, name.c_str(), 0) == 0) return;
  int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return;
  ::fchmod(fd, 0755);
  std::vector<std::string> names;
  if (DIR* dir = ::fdopendir(fd)) {
    while (const dirent* e = ::readdir(dir)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    for (const std::string& n : names) removeTreeAt(::dirfd(dir), n);
    ::closedir(dir);
  } else {
    ::close(fd);
  }
  ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

// Runs each test inside a fresh temporary folder, so arguments are written as a user
// would write them: relative to the current folder.
class ExpandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sheetsort-expand-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
  }
  void TearDown() override {
    std::filesystem::current_path(oldCwd_);
    removeTreeAt(AT_FDCWD, root_);
  }
  static void files(std::initializer_list<const char*> rels) {
    for (const char* rel : rels) {
      std::filesystem::path p(rel);
      if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
      std::ofstream(p) << "%PDF";
    }
  }
  static void dirs(std::initializer_list<const char*> rels) {
    for (const char* rel : rels) std::filesystem::create_directories(rel);
  }

  std::string root_;
  std::filesystem::path oldCwd_;
};

struct OkCase {
  Paths args;
  Paths want;
};

void expectPaths(const std::vector<OkCase>& cases) {
  for (const OkCase& c : cases) {
    SCOPED_TRACE(joined(c.args));
    auto got = expandInputPDFArgs(c.args);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(*got, c.want);
  }
}

struct ErrCase {
  Paths args;
  std::string message;
};

void expectErrors(const std::vector<ErrCase>& cases) {
  for (const ErrCase& c : cases) {
    SCOPED_TRACE(joined(c.args));
    auto got = expandInputPDFArgs(c.args);
    ASSERT_FALSE(got.has_value()) << "got " << joined(*got);
    EXPECT_EQ(got.error().message, c.message);
  }
}

TEST_F(ExpandTest, FolderTreesComeInByteOrder) {
  files({"docs/b.pdf", "docs/A.PDF", "docs/a/c.pdf", "docs/notes.txt", "docs/a/deeper/e.Pdf",
         "two/a.pdf", "two/a/z.pdf"});
  expectPaths({
      // Capitals before small letters, and "." before the separator.
      {{"docs"}, {"docs/A.PDF", "docs/a/c.pdf", "docs/a/deeper/e.Pdf", "docs/b.pdf"}},
      {{"two"}, {"two/a.pdf", "two/a/z.pdf"}},
      // The folder as written is cleaned in the paths found below it.
      {{"./docs"}, {"docs/A.PDF", "docs/a/c.pdf", "docs/a/deeper/e.Pdf", "docs/b.pdf"}},
      {{"docs//a/"}, {"docs/a/c.pdf", "docs/a/deeper/e.Pdf"}},
      {{"two/../two/a"}, {"two/a/z.pdf"}},
  });
  auto absolute = expandInputPDFArgs({root_ + "/two"});
  ASSERT_TRUE(absolute.has_value()) << absolute.error().message;
  EXPECT_EQ(*absolute, (Paths{root_ + "/two/a.pdf", root_ + "/two/a/z.pdf"}));
}

TEST_F(ExpandTest, ArgumentsKeepTheirOrderAndDuplicates) {
  files({"a.pdf", "b.PDF", "docs/a.pdf", "docs/c.pdf"});
  expectPaths({
      {{}, {}},
      {{"   "}, {}},
      {{"", " \t", "a.pdf"}, {"a.pdf"}},
      {{"b.PDF", "a.pdf"}, {"b.PDF", "a.pdf"}},
      {{"a.pdf", "a.pdf"}, {"a.pdf", "a.pdf"}},
      {{"docs/a.pdf", "docs"}, {"docs/a.pdf", "docs/a.pdf", "docs/c.pdf"}},
      // A file argument is returned as written, only trimmed.
      {{" ./a.pdf "}, {"./a.pdf"}},
      {{"docs//../a.pdf"}, {"docs//../a.pdf"}},
  });
}

TEST_F(ExpandTest, PatternsAreCaseSensitiveButTheExtensionTestIsNot) {
  files({"drawings/PLAN.PDF", "drawings/site.pdf"});
  expectPaths({
      {{"drawings/*.pdf"}, {"drawings/site.pdf"}},
      {{"drawings/*.PDF"}, {"drawings/PLAN.PDF"}},
      {{"drawings"}, {"drawings/PLAN.PDF", "drawings/site.pdf"}},
      {{"  drawings/s*  "}, {"drawings/site.pdf"}},
  });
}

TEST_F(ExpandTest, PatternMatchesAreSortedAndFoldersExpanded) {
  files({"b.pdf", "a.pdf", "B.pdf", "scans/2.pdf", "scans/1.pdf", "scans/sub/0.pdf", "sc/x.pdf"});
  expectPaths({
      {{"*.pdf"}, {"B.pdf", "a.pdf", "b.pdf"}},
      {{"[ab].pdf"}, {"a.pdf", "b.pdf"}},
      {{"[^a].pdf"}, {"B.pdf", "b.pdf"}},
      {{"[A-Z].pdf", "a.pdf"}, {"B.pdf", "a.pdf"}},
      // A match that is a folder brings every PDF below it.
      {{"sca?s"}, {"scans/1.pdf", "scans/2.pdf", "scans/sub/0.pdf"}},
      {{"sc*"}, {"sc/x.pdf", "scans/1.pdf", "scans/2.pdf", "scans/sub/0.pdf"}},
      {{"*/*.pdf"}, {"sc/x.pdf", "scans/1.pdf", "scans/2.pdf"}},
      {{"./sc*/[12].pdf"}, {"scans/1.pdf", "scans/2.pdf"}},
  });
}

TEST_F(ExpandTest, EveryFailureHasItsMessage) {
  files({"a.pdf", "notes.txt", "report.pdf.bak", "mixed/a.pdf", "mixed/b.txt", "texts/only.txt"});
  dirs({"empty", "nested/deeper"});
  expectErrors({
      {{"missing.pdf"}, "input \"missing.pdf\": no such file or directory"},
      {{"-o", "x.csv"}, "input \"-o\": no such file or directory"},
      {{"a.pdf/x.pdf"}, "input \"a.pdf/x.pdf\": not a directory"},
      {{"notes.txt"}, "input \"notes.txt\" is not a pdf file"},
      {{" report.pdf.bak "}, "input \"report.pdf.bak\" is not a pdf file"},
      {{"empty"}, "folder \"empty\" does not contain pdf files"},
      {{"./texts/"}, "folder \"./texts/\" does not contain pdf files"},
      {{"nested"}, "folder \"nested\" does not contain pdf files"},
      {{"mixed/*"}, "input \"mixed/b.txt\" is not a pdf file"},
      {{"zzz*.pdf"}, "no files matched \"zzz*.pdf\""},
      {{"nowhere/*.pdf"}, "no files matched \"nowhere/*.pdf\""},
      {{"a.pdf/*"}, "no files matched \"a.pdf/*\""},
      {{"[bad"}, "bad wildcard \"[bad\": syntax error in pattern"},
      {{"nowhere/[a"}, "bad wildcard \"nowhere/[a\": syntax error in pattern"},
      {{"*.pdf[]"}, "bad wildcard \"*.pdf[]\": syntax error in pattern"},
      {{"a\"b*"}, "no files matched \"a\\\"b*\""},
      // The first failing argument wins; the ones after it are not looked at.
      {{"a.pdf", "missing.pdf", "[bad"}, "input \"missing.pdf\": no such file or directory"},
      {{"empty", "notes.txt"}, "folder \"empty\" does not contain pdf files"},
  });
}

TEST_F(ExpandTest, LinksToFoldersInsideATreeAreNotEntered) {
  files({"other/x.pdf", "tree/a.pdf", "plain/b.pdf"});
  std::filesystem::create_directory_symlink("../other", "tree/link");
  std::filesystem::create_symlink("../plain/b.pdf", "tree/b.pdf");
  std::filesystem::create_directory_symlink("tree", "tree-link");
  expectPaths({
      {{"tree"}, {"tree/a.pdf", "tree/b.pdf"}},
      // The folder named on the command line is followed even when it is a link.
      {{"tree-link"}, {"tree-link/a.pdf", "tree-link/b.pdf"}},
  });
}

TEST_F(ExpandTest, AWalkThatCannotGoOnFails) {
  // Each level is made relative to the one above; the walk itself reaches the bottom only
  // through ever longer paths, and the system refuses those past its limit.
  files({"deep/a.pdf"});
  const std::string level(200, 'd');
  int fd = ::open("deep", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0) << i;
    int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0) << i;
    fd = next;
  }
  ::close(fd);

  auto got = expandInputPDFArgs({"deep"});
  ASSERT_FALSE(got.has_value());
  const std::string& msg = got.error().message;
  EXPECT_EQ(msg.rfind("walk \"deep\": ", 0), 0u) << msg;
  EXPECT_TRUE(msg.ends_with(": file name too long")) << msg;
}

TEST_F(ExpandTest, AnUnreadableSubfolderStopsTheWalk) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  files({"docs/a.pdf", "docs/locked/b.pdf"});
  ::chmod("docs/locked", 0);
  auto got = expandInputPDFArgs({"docs"});
  ::chmod("docs/locked", 0755);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "walk \"docs\": open \"docs/locked\": permission denied");
}

TEST(ExpandPredicatesTest, IsPDFPathLooksAtTheLastElementOnly) {
  struct Case {
    const char* path;
    bool want;
  };
  const Case cases[] = {
      {"a.pdf", true},         {"a.PDF", true},           {"a.Pdf", true},
      {".pdf", true},          {"dir/.pdf", true},        {"a..pdf", true},
      {"C:\\scans\\a.PDF", true}, {"scans\\a.pdf", true}, {"x.txt/a.pdf", true},
      {"a.pdf.bak", false},    {"a", false},              {"pdf", false},
      {"a.pdff", false},       {"a.pd", false},           {"", false},
      {"a.pdf/", false},       {"dir.pdf/b", false},      {"dir.pdf\\b", false},
      {"a.pdf ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(isPDFPath(c.path), c.want);
  }
}

TEST(ExpandPredicatesTest, HasGlobMetaSeesStarQuestionMarkAndBracket) {
  struct Case {
    const char* text;
    bool want;
  };
  const Case cases[] = {
      {"*.pdf", true}, {"a?.pdf", true}, {"[ab].pdf", true}, {"a]", false},
      {"a\\b.pdf", false}, {"{a,b}.pdf", false}, {"plain.pdf", false}, {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(hasGlobMeta(c.text), c.want);
  }
}

}  // namespace
}  // namespace cli
