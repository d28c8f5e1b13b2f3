#include "base/file.h"

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/path.h"
#include "base/testing/temp_dir.h"
#include "base/utf16.h"

namespace base {
namespace file_test {
namespace {

using testing::ReadFile;
using testing::TempDir;

#ifndef _WIN32
std::string writeAndClose(TempFile t, const std::string& bytes) {
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), t.file.get()), bytes.size());
  EXPECT_TRUE(SyncFile(t.file.get()).has_value());
  return t.path;
}
#endif

// The system's own words for a failure: the C library's on POSIX systems, the Windows
// text for the failing call on Windows.
struct SystemReason {
  int posix;
  unsigned long windows;
};

std::string messageFor(SystemReason reason) {
#ifdef _WIN32
  return WindowsMessage(reason.windows);
#else
  return SystemMessage(reason.posix);
#endif
}

TEST(FileTest, OpenFileReportsTheSystemMessage) {
  TempDir dir;
  dir.MakeDir("folder");
  struct Case {
    std::string path;
    const char* mode;
    SystemReason reason;
  };
  const Case cases[] = {
      {dir.File("missing.pdf"), "rb", {ENOENT, 2 /* ERROR_FILE_NOT_FOUND */}},
      {dir.File("missing/x.pdf"), "rb", {ENOENT, 3 /* ERROR_PATH_NOT_FOUND */}},
      {dir.File("missing/x.csv"), "w+b", {ENOENT, 3 /* ERROR_PATH_NOT_FOUND */}},
      {dir.File("folder"), "wb", {EISDIR, 5 /* ERROR_ACCESS_DENIED */}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + c.mode);
    auto f = OpenFile(c.path, c.mode);
    ASSERT_FALSE(f.has_value());
    EXPECT_EQ(f.error().message, messageFor(c.reason));
  }
}

TEST(FileTest, OpenFileModesReadWriteAndCreateAsFopenDoes) {
  TempDir dir;
  struct Case {
    const char* mode;
    std::string write;  ///< written right after opening
    std::string read;   ///< then read from the start, where the mode allows
    std::string after;  ///< the file's content when closed
  };
  const Case cases[] = {
      {"rb", "", "old", "old"},
      {"r+b", "N", "Nld", "Nld"},
      {"wb", "new", "", "new"},
      {"w+b", "new", "new", "new"},
      {"ab", "new", "", "oldnew"},
      {"a+b", "new", "oldnew", "oldnew"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::string path = dir.Write("f.txt", "old");
    auto f = OpenFile(path, c.mode);
    ASSERT_TRUE(f.has_value()) << f.error().message;
    if (!c.write.empty()) {
      EXPECT_EQ(std::fwrite(c.write.data(), 1, c.write.size(), f->get()), c.write.size());
      EXPECT_EQ(std::fflush(f->get()), 0);
    }
    if (!c.read.empty()) {
      std::rewind(f->get());
      char buf[16] = {};
      EXPECT_EQ(std::string(buf, std::fread(buf, 1, sizeof buf, f->get())), c.read);
    }
    f->reset();
    EXPECT_EQ(ReadFile(path), c.after);
  }
  // Creating: a new file, and an existing one emptied.
  std::string fresh = dir.File("new.csv");
  for (int i = 0; i < 2; ++i) {
    auto f = OpenFile(fresh, "w+b");
    ASSERT_TRUE(f.has_value()) << f.error().message;
    if (i == 0) std::fputs("first", f->get());
  }
  EXPECT_EQ(ReadFile(fresh), "");
  EXPECT_FALSE(OpenFile(fresh, "").has_value());
}

#ifdef _WIN32
TEST(FileTest, AFileHeldByAnotherProgramReadsAsASharingViolation) {
  // As Excel holds the report it shows: opened for writing, shared with nobody.
  TempDir dir;
  std::string path = dir.Write("report.csv", "x");
  HANDLE held = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const std::string sharing = WindowsMessage(ERROR_SHARING_VIOLATION);
  EXPECT_NE(sharing, SystemMessage(EACCES));
  for (const char* mode : {"rb", "w+b", "ab"}) {
    SCOPED_TRACE(mode);
    auto f = OpenFile(path, mode);
    ASSERT_FALSE(f.has_value());
    EXPECT_EQ(f.error().message, sharing);
  }
  CloseHandle(held);
  EXPECT_TRUE(OpenFile(path, "w+b").has_value()) << "free again once the other side lets go";
}
#endif

#ifdef _WIN32
// The names in `dir`, files the system has marked for deletion included.
std::vector<std::string> listed(const std::string& dir) {
  std::vector<std::string> names;
  if (auto entries = ReadDir(dir)) {
    for (const DirEntry& e : *entries) names.push_back(e.name);
  }
  return names;
}

// Windows removes a temporary file itself once the process lets go of it, however the
// process ends (End task included), unless the file was put in place first. The scratch
// merge is read back by name meanwhile. (Windows also refuses every open of a marked
// output's file; wine does not, so that is not asked here.)
TEST(FileTest, TemporaryFilesGoWithTheirHoldUnlessKept) {
  struct Case {
    const char* label;
    TempKind kind;
    bool keep;
  };
  for (const Case& c : {Case{"output, dropped", TempKind::kOutput, false},
                        Case{"output, kept", TempKind::kOutput, true},
                        Case{"scratch, dropped", TempKind::kScratch, false}}) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string target = dir.Write("out.pdf", "old");
    auto t = CreateTempFile(dir.path(), ".out.pdf.", ".tmp", c.kind);
    ASSERT_TRUE(t.has_value()) << t.error().message;
    ASSERT_TRUE(t->hold);
    ASSERT_EQ(std::fwrite("new", 1, 3, t->file.get()), 3u);
    ASSERT_EQ(std::fflush(t->file.get()), 0);
    if (c.kind == TempKind::kScratch) {
      auto reader = OpenFile(t->path, "rb");
      ASSERT_TRUE(reader.has_value()) << reader.error().message;
      char buf[4] = {};
      EXPECT_EQ(std::string(buf, std::fread(buf, 1, sizeof buf, reader->get())), "new");
    }
    t->file.reset();
    EXPECT_EQ(listed(dir.path()).size(), 2u) << "closing the stream leaves the file to its hold";
    EXPECT_TRUE(t->hold.Sync().has_value());
    if (c.keep) {
      auto kept = t->hold.KeepAs(target);
      ASSERT_TRUE(kept.has_value()) << kept.error().message;
      EXPECT_FALSE(t->hold);
    }
    t->hold.Close();
    EXPECT_EQ(listed(dir.path()), std::vector<std::string>{"out.pdf"});
    EXPECT_EQ(ReadFile(target), c.keep ? "new" : "old");
  }
}

// A rename that fails (the folder is gone) leaves the file held and marked: it still goes
// when the hold lets go, and the error is the system's.
TEST(FileTest, AFailedKeepLeavesTheFileToBeRemoved) {
  TempDir dir;
  auto t = CreateTempFile(dir.path(), ".out.pdf.", ".tmp", TempKind::kOutput);
  ASSERT_TRUE(t.has_value()) << t.error().message;
  t->file.reset();
  auto kept = t->hold.KeepAs(dir.File("missing/out.pdf"));
  ASSERT_FALSE(kept.has_value());
  EXPECT_EQ(kept.error().message, WindowsMessage(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(t->hold);
  t->hold.Close();
  EXPECT_EQ(listed(dir.path()), std::vector<std::string>{});
}
#endif

TEST(FileTest, TempFilesAreNewAndNamedAsAsked) {
  TempDir dir;
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    auto t = CreateTempFile(dir.path(), "sheetsort-merged-", ".pdf", TempKind::kScratch);
    ASSERT_TRUE(t.has_value()) << t.error().message;
    std::string name(Base(t->path));
    EXPECT_EQ(name.rfind("sheetsort-merged-", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".pdf") << name;
    EXPECT_TRUE(names.insert(t->path).second) << "name given twice: " << t->path;
  }
  EXPECT_FALSE(CreateTempFile(dir.File("missing"), "x", ".pdf", TempKind::kScratch).has_value());
  EXPECT_FALSE(CreateTempFile(dir.File("missing"), "x", ".tmp", TempKind::kOutput).has_value());
}

TEST(FileTest, TheSystemTemporaryFolderExists) {
  auto st = Stat(TempDirectory());
  ASSERT_TRUE(st.has_value()) << TempDirectory();
  EXPECT_EQ(st->type, FileType::kDirectory);
}

TEST(FileTest, RenameReplacingOverwritesAnExistingTarget) {
  TempDir dir;
  std::string target = dir.Write("out.pdf", "old and longer content");
  std::string tmp = dir.Write("out.pdf.tmp", "new");
  ASSERT_TRUE(RenameReplacing(tmp, target).has_value());
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_FALSE(Stat(tmp).has_value()) << "the temporary name is gone";

  auto missing = RenameReplacing(dir.File("nothing.tmp"), target);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, messageFor({ENOENT, 2 /* ERROR_FILE_NOT_FOUND */}));
  EXPECT_EQ(ReadFile(target), "new");
}

// The stream hands its data to the system in large pieces: each write call costs the file
// system more than the copy (it may wait for a journal commit another file's flush
// started), and a stream left with the C library's buffer of 8 KB made a call per 8 KB,
// forty or so per split output. Everything arrives, in order, with Flush.
TEST(FileTest, WritebackStreamWritesInLargePieces) {
#ifndef __linux__
  GTEST_SKIP() << "the stream is the file itself where the system has no writeback hint";
#else
  TempDir dir;
  auto t = CreateTempFile(dir.path(), "out-", ".tmp", TempKind::kOutput);
  ASSERT_TRUE(t.has_value());
  std::string bytes;
  for (int i = 0; bytes.size() < (200 << 10); ++i) bytes += std::to_string(i) + ' ';
  {
    WritebackStream stream(t->file.get());
    for (size_t at = 0; at < bytes.size(); at += 1000) {
      const std::string piece = bytes.substr(at, 1000);
      ASSERT_EQ(std::fwrite(piece.data(), 1, piece.size(), stream.get()), piece.size());
    }
    auto before = Stat(t->path);
    ASSERT_TRUE(before.has_value());
    EXPECT_EQ(before->size, 0) << "200 KB were handed to the system before the flush";
    ASSERT_TRUE(stream.Flush().has_value());
    EXPECT_EQ(stream.FirstError(), 0);
  }
  auto after = Stat(t->path);
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->size, static_cast<std::int64_t>(bytes.size()));
  t->file.reset();
  EXPECT_EQ(ReadFile(t->path), bytes);
#endif
}

// A folder's entries are flushed as a file's data is; what is not a folder is refused
// with the system's message, so that a caller never takes a failed flush for a done one.
TEST(FileTest, SyncFolderFlushesFoldersOnly) {
  TempDir dir;
  const std::string file = dir.Write("a.pdf", "x");
  EXPECT_TRUE(SyncFolder(dir.path()).has_value());
#ifndef _WIN32
  auto missing = SyncFolder(dir.File("missing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, SystemMessage(ENOENT));
  auto notFolder = SyncFolder(file);
  ASSERT_FALSE(notFolder.has_value());
  EXPECT_EQ(notFolder.error().message, SystemMessage(ENOTDIR));
#endif
}

TEST(FileTest, RemoveFile) {
  TempDir dir;
  std::string path = dir.Write("a.pdf", "x");
  EXPECT_TRUE(RemoveFile(path).has_value());
  EXPECT_FALSE(Stat(path).has_value());
  auto again = RemoveFile(path);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message, messageFor({ENOENT, 2 /* ERROR_FILE_NOT_FOUND */}));
}

TEST(FileTest, FilesFarBelowTheRootAreMadeReadAndRemoved) {
  // Windows refuses paths of 260 characters and more in their plain form: base hands such
  // paths over in extended form. Every file call of base goes down the tree.
  TempDir dir;
  std::string deep = dir.path();
  for (int i = 0; i < 8; ++i) deep += std::string(1, kPathSeparator) + std::string(40, 'a' + i);
  ASSERT_GT(deep.size(), 300u);
  ASSERT_TRUE(MakeDirs(deep).has_value());
  auto st = Stat(deep);
  ASSERT_TRUE(st.has_value()) << st.error().message;
  EXPECT_EQ(st->type, FileType::kDirectory);

  const std::string file = Join(deep, "report.csv");
  {
    auto f = OpenFile(file, "w+b");
    ASSERT_TRUE(f.has_value()) << f.error().message;
    std::fputs("report", f->get());
  }
  auto lst = Lstat(file);
  ASSERT_TRUE(lst.has_value()) << lst.error().message;
  EXPECT_EQ(lst->size, 6);
  auto t = CreateTempFile(deep, "report-", ".tmp", TempKind::kOutput);
  ASSERT_TRUE(t.has_value()) << t.error().message;
#ifdef _WIN32
  // An output's temporary file is put in place through its hold.
  ASSERT_EQ(std::fwrite("newer", 1, 5, t->file.get()), 5u);
  t->file.reset();
  auto kept = t->hold.KeepAs(file);
  ASSERT_TRUE(kept.has_value()) << kept.error().message;
#else
  std::string tmp = writeAndClose(std::move(*t), "newer");
  ASSERT_TRUE(RenameReplacing(tmp, file).has_value());
#endif

  auto entries = ReadDir(deep);
  ASSERT_TRUE(entries.has_value()) << entries.error().message;
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "report.csv");
  std::vector<std::string> walked;
  ASSERT_TRUE(WalkTree(dir.path(), [&](const WalkEntry& e) { walked.push_back(e.path); }).has_value());
  ASSERT_FALSE(walked.empty());
  EXPECT_EQ(walked.back(), file);

  auto f = OpenFile(file, "rb");
  ASSERT_TRUE(f.has_value()) << f.error().message;
  char buf[8] = {};
  EXPECT_EQ(std::string(buf, std::fread(buf, 1, sizeof buf, f->get())), "newer");
  f->reset();
  EXPECT_TRUE(RemoveFile(file).has_value());
  EXPECT_FALSE(Stat(file).has_value());
}

}  // namespace
}  // namespace file_test
}  // namespace base
