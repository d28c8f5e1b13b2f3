#include "cli/expand.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/path.h"
#include "base/testing/system_error.h"
#include "base/testing/temp_dir.h"

namespace cli {
namespace expand_test {
namespace {

using Paths = std::vector<std::string>;

std::string joined(const Paths& args) {
  std::string s;
  for (const std::string& a : args) s.append("[").append(a).append("]");
  return s;
}

// Runs each test inside a fresh scratch folder as the current folder, so arguments are
// written as a user would write them: relative to the current folder. Names that differ
// only in letter case are the same file on Windows: the tests avoid them.
class ExpandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(base::testing::FsPath(dir_.path()));
  }
  void TearDown() override {
    if (!oldCwd_.empty()) std::filesystem::current_path(oldCwd_);
  }
  void files(std::initializer_list<const char*> rels) {
    for (const char* rel : rels) dir_.Write(rel, "%PDF");
  }
  void dirs(std::initializer_list<const char*> rels) {
    for (const char* rel : rels) dir_.MakeDir(rel);
  }

  base::testing::TempDir dir_;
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

// Failures whose text ends in the system's message after `context`.
struct SystemErrCase {
  Paths args;
  std::string context;
  std::string posixText;
};

void expectSystemErrors(const std::vector<SystemErrCase>& cases) {
  for (const SystemErrCase& c : cases) {
    SCOPED_TRACE(joined(c.args));
    auto got = expandInputPDFArgs(c.args);
    ASSERT_FALSE(got.has_value()) << "got " << joined(*got);
    EXPECT_TRUE(base::testing::IsSystemError(got.error().message, c.context, c.posixText));
  }
}

TEST_F(ExpandTest, FolderTreesComeInByteOrder) {
  files({"docs/b.pdf", "docs/A.PDF", "docs/a/c.pdf", "docs/notes.txt", "docs/a/deeper/e.Pdf",
         "two/a.pdf", "two/a/z.pdf"});
  // Capitals before small letters, and "." before the separator. The folder as written is
  // cleaned in the paths found below it.
#ifdef _WIN32
  const Paths docs = {"docs\\A.PDF", "docs\\a\\c.pdf", "docs\\a\\deeper\\e.Pdf", "docs\\b.pdf"};
  expectPaths({
      {{"docs"}, docs},
      {{"two"}, {"two\\a.pdf", "two\\a\\z.pdf"}},
      {{".\\docs"}, docs},
      {{"./docs"}, docs},
      {{"docs\\\\a\\"}, {"docs\\a\\c.pdf", "docs\\a\\deeper\\e.Pdf"}},
      {{"docs//a/"}, {"docs\\a\\c.pdf", "docs\\a\\deeper\\e.Pdf"}},
      {{"two\\..\\two\\a"}, {"two\\a\\z.pdf"}},
  });
  const std::string root = base::ToPlatformSeparators(dir_.path());
  for (const std::string& arg : {dir_.path() + "/two", root + "\\two"}) {
    SCOPED_TRACE(arg);
    auto absolute = expandInputPDFArgs({arg});
    ASSERT_TRUE(absolute.has_value()) << absolute.error().message;
    EXPECT_EQ(*absolute, (Paths{root + "\\two\\a.pdf", root + "\\two\\a\\z.pdf"}));
  }
#else
  const Paths docs = {"docs/A.PDF", "docs/a/c.pdf", "docs/a/deeper/e.Pdf", "docs/b.pdf"};
  expectPaths({
      {{"docs"}, docs},
      {{"two"}, {"two/a.pdf", "two/a/z.pdf"}},
      {{"./docs"}, docs},
      {{"docs//a/"}, {"docs/a/c.pdf", "docs/a/deeper/e.Pdf"}},
      {{"two/../two/a"}, {"two/a/z.pdf"}},
  });
  auto absolute = expandInputPDFArgs({dir_.path() + "/two"});
  ASSERT_TRUE(absolute.has_value()) << absolute.error().message;
  EXPECT_EQ(*absolute, (Paths{dir_.path() + "/two/a.pdf", dir_.path() + "/two/a/z.pdf"}));
#endif
}

#ifdef _WIN32
TEST_F(ExpandTest, ABareDriveIsItsCurrentFolder) {
  // The test's folder is the current folder, so it is the current folder of its drive.
  files({"a.pdf", "sub/b.pdf", "notes.txt"});
  const std::string drive = dir_.path().substr(0, 2);
  ASSERT_EQ(drive[1], ':');
  expectPaths({
      {{drive}, {drive + "a.pdf", drive + "sub\\b.pdf"}},
      {{drive + "."}, {drive + "a.pdf", drive + "sub\\b.pdf"}},
      {{drive + "sub"}, {drive + "sub\\b.pdf"}},
      {{drive + "*.pdf"}, {drive + "a.pdf"}},
      {{drive + "a.pdf"}, {drive + "a.pdf"}},
  });
}

TEST_F(ExpandTest, DevicePathsKeepTheirPrefix) {
  files({"orders/a.pdf", "orders/sub/b.pdf", "orders/c.txt"});
  const std::string root = base::ToPlatformSeparators(dir_.path());
  for (const char* prefix : {"\\\\.\\", "\\\\?\\"}) {
    const std::string orders = std::string(prefix) + root + "\\orders";
    expectPaths({
        {{orders}, {orders + "\\a.pdf", orders + "\\sub\\b.pdf"}},
        {{orders + "\\"}, {orders + "\\a.pdf", orders + "\\sub\\b.pdf"}},
        {{orders + "\\*.pdf"}, {orders + "\\a.pdf"}},
        {{orders + "\\s*"}, {orders + "\\sub\\b.pdf"}},
        {{orders + "\\a.pdf"}, {orders + "\\a.pdf"}},
    });
  }
}
#endif

TEST_F(ExpandTest, ArgumentsKeepTheirOrderAndDuplicates) {
  files({"a.pdf", "b.PDF", "docs/a.pdf", "docs/c.pdf"});
  expectPaths({
      {{}, {}},
      {{"   "}, {}},
      {{"", " \t", "a.pdf"}, {"a.pdf"}},
      {{"b.PDF", "a.pdf"}, {"b.PDF", "a.pdf"}},
      {{"a.pdf", "a.pdf"}, {"a.pdf", "a.pdf"}},
      // A file argument is returned as written, only trimmed.
      {{" ./a.pdf "}, {"./a.pdf"}},
      {{"docs//../a.pdf"}, {"docs//../a.pdf"}},
#ifdef _WIN32
      {{"docs/a.pdf", "docs"}, {"docs/a.pdf", "docs\\a.pdf", "docs\\c.pdf"}},
      {{"docs\\a.pdf", "docs"}, {"docs\\a.pdf", "docs\\a.pdf", "docs\\c.pdf"}},
      {{" .\\a.pdf "}, {".\\a.pdf"}},
      {{"docs\\\\..\\a.pdf"}, {"docs\\\\..\\a.pdf"}},
#else
      {{"docs/a.pdf", "docs"}, {"docs/a.pdf", "docs/a.pdf", "docs/c.pdf"}},
#endif
  });
}

TEST_F(ExpandTest, PatternsAreCaseSensitiveButTheExtensionTestIsNot) {
  files({"drawings/PLAN.PDF", "drawings/site.pdf"});
#ifdef _WIN32
  expectPaths({
      {{"drawings\\*.pdf"}, {"drawings\\site.pdf"}},
      {{"drawings/*.pdf"}, {"drawings\\site.pdf"}},
      {{"drawings\\*.PDF"}, {"drawings\\PLAN.PDF"}},
      {{"drawings"}, {"drawings\\PLAN.PDF", "drawings\\site.pdf"}},
      {{"  drawings\\s*  "}, {"drawings\\site.pdf"}},
  });
#else
  expectPaths({
      {{"drawings/*.pdf"}, {"drawings/site.pdf"}},
      {{"drawings/*.PDF"}, {"drawings/PLAN.PDF"}},
      {{"drawings"}, {"drawings/PLAN.PDF", "drawings/site.pdf"}},
      {{"  drawings/s*  "}, {"drawings/site.pdf"}},
  });
#endif
}

TEST_F(ExpandTest, PatternMatchesAreSortedAndFoldersExpanded) {
  files({"b.pdf", "a.pdf", "C.pdf", "scans/2.pdf", "scans/1.pdf", "scans/sub/0.pdf", "sc/x.pdf"});
  expectPaths({
      {{"*.pdf"}, {"C.pdf", "a.pdf", "b.pdf"}},
      {{"[ab].pdf"}, {"a.pdf", "b.pdf"}},
      {{"[^a].pdf"}, {"C.pdf", "b.pdf"}},
      {{"[A-Z].pdf", "a.pdf"}, {"C.pdf", "a.pdf"}},
#ifdef _WIN32
      // A match that is a folder brings every PDF below it.
      {{"sca?s"}, {"scans\\1.pdf", "scans\\2.pdf", "scans\\sub\\0.pdf"}},
      {{"sc*"}, {"sc\\x.pdf", "scans\\1.pdf", "scans\\2.pdf", "scans\\sub\\0.pdf"}},
      {{"*\\*.pdf"}, {"sc\\x.pdf", "scans\\1.pdf", "scans\\2.pdf"}},
      {{"*/*.pdf"}, {"sc\\x.pdf", "scans\\1.pdf", "scans\\2.pdf"}},
      {{".\\sc*\\[12].pdf"}, {"scans\\1.pdf", "scans\\2.pdf"}},
#else
      // A match that is a folder brings every PDF below it.
      {{"sca?s"}, {"scans/1.pdf", "scans/2.pdf", "scans/sub/0.pdf"}},
      {{"sc*"}, {"sc/x.pdf", "scans/1.pdf", "scans/2.pdf", "scans/sub/0.pdf"}},
      {{"*/*.pdf"}, {"sc/x.pdf", "scans/1.pdf", "scans/2.pdf"}},
      {{"./sc*/[12].pdf"}, {"scans/1.pdf", "scans/2.pdf"}},
#endif
  });
}

TEST_F(ExpandTest, AnExistingNameWithABracketIsAPathNotAPattern) {
  // Copies and scans are often named like this; "[" is a character a Windows name may hold.
  files({"Invoice [copy].pdf", "scan[1.pdf", "box [2]/a.pdf", "box [2]/sub/b.pdf", "a.pdf",
         "b.pdf", "[ab].pdf", "notes [old].txt"});
#ifdef _WIN32
  const Paths box = {"box [2]\\a.pdf", "box [2]\\sub\\b.pdf"};
#else
  const Paths box = {"box [2]/a.pdf", "box [2]/sub/b.pdf"};
#endif
  expectPaths({
      {{"Invoice [copy].pdf"}, {"Invoice [copy].pdf"}},
      {{" scan[1.pdf "}, {"scan[1.pdf"}},
      {{"./scan[1.pdf"}, {"./scan[1.pdf"}},
      {{"box [2]"}, box},
      // The name as written wins over the files its pattern would match.
      {{"[ab].pdf"}, {"[ab].pdf"}},
      // Names of nothing stay patterns.
      {{"[ab]*.pdf"}, {"a.pdf", "b.pdf"}},
  });
  expectErrors({
      {{"notes [old].txt"}, "input \"notes [old].txt\" is not a pdf file"},
      {{"scan[2.pdf"}, "bad wildcard \"scan[2.pdf\": syntax error in pattern"},
      {{"Invoice [copy]2.pdf"}, "no files matched \"Invoice [copy]2.pdf\""},
      {{"box [2]*"}, "no files matched \"box [2]*\""},
  });
}

TEST_F(ExpandTest, EveryFailureHasItsMessage) {
  files({"a.pdf", "notes.txt", "report.pdf.bak", "mixed/a.pdf", "mixed/b.txt", "texts/only.txt"});
  dirs({"empty", "nested/deeper"});
  expectErrors({
      {{"notes.txt"}, "input \"notes.txt\" is not a pdf file"},
      {{" report.pdf.bak "}, "input \"report.pdf.bak\" is not a pdf file"},
      {{"empty"}, "folder \"empty\" does not contain pdf files"},
      {{"./texts/"}, "folder \"./texts/\" does not contain pdf files"},
      {{"nested"}, "folder \"nested\" does not contain pdf files"},
      {{"zzz*.pdf"}, "no files matched \"zzz*.pdf\""},
      {{"nowhere/*.pdf"}, "no files matched \"nowhere/*.pdf\""},
      {{"a.pdf/*"}, "no files matched \"a.pdf/*\""},
      {{"[bad"}, "bad wildcard \"[bad\": syntax error in pattern"},
      {{"nowhere/[a"}, "bad wildcard \"nowhere/[a\": syntax error in pattern"},
      {{"*.pdf[]"}, "bad wildcard \"*.pdf[]\": syntax error in pattern"},
      {{"a\"b*"}, "no files matched \"a\\\"b*\""},
      // The first failing argument wins; the ones after it are not looked at.
      {{"empty", "notes.txt"}, "folder \"empty\" does not contain pdf files"},
#ifdef _WIN32
      // A backslash in a path shows doubled in the quoted text.
      {{"mixed/*"}, "input \"mixed\\\\b.txt\" is not a pdf file"},
      {{"mixed\\*"}, "input \"mixed\\\\b.txt\" is not a pdf file"},
      {{".\\texts\\"}, "folder \".\\\\texts\\\\\" does not contain pdf files"},
      {{"nowhere\\*.pdf"}, "no files matched \"nowhere\\\\*.pdf\""},
      {{"nowhere\\[a"}, "bad wildcard \"nowhere\\\\[a\": syntax error in pattern"},
#else
      {{"mixed/*"}, "input \"mixed/b.txt\" is not a pdf file"},
#endif
  });
  expectSystemErrors({
      {{"missing.pdf"}, "input \"missing.pdf\"", "no such file or directory"},
      {{"-o", "x.csv"}, "input \"-o\"", "no such file or directory"},
      {{"a.pdf/x.pdf"}, "input \"a.pdf/x.pdf\"", "not a directory"},
      {{"a.pdf", "missing.pdf", "[bad"}, "input \"missing.pdf\"", "no such file or directory"},
#ifdef _WIN32
      {{"a.pdf\\x.pdf"}, "input \"a.pdf\\\\x.pdf\"", "not a directory"},
      {{"nowhere\\a.pdf"}, "input \"nowhere\\\\a.pdf\"", "no such file or directory"},
#endif
  });
}

#ifndef _WIN32  // links need privileges on Windows; the rest are POSIX system calls and bits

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
  // Too deep to remove by path: taken down one level at a time when the test ends.
  struct RemoveWhenDone {
    ~RemoveWhenDone() { removeTreeAt(AT_FDCWD, "deep"); }
  } removeWhenDone;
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
#endif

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
}  // namespace expand_test
}  // namespace cli
