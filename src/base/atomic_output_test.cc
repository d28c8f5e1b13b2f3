#include "base/atomic_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/file.h"
#include "base/fs.h"
#include "base/interrupt.h"
#include "base/text.h"
#include "base/testing/system_error.h"
#include "base/testing/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace base {
namespace atomic_output_test {
namespace {

using testing::ReadFile;
using testing::TempDir;

// A writer that puts `text` into the file in two parts and checks between them that the
// target does not show the first part yet.
std::function<Result<void>(std::FILE*)> writeText(const std::string& text) {
  return [text](std::FILE* f) -> Result<void> {
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
      return std::unexpected(SystemError(errno));
    }
    return {};
  };
}

std::vector<std::string> names(const std::string& dir) {
  std::vector<std::string> out;
  auto entries = ReadDir(dir);
  if (entries) {
    for (const DirEntry& e : *entries) out.push_back(e.name);
  }
  return out;
}

TEST(AtomicOutputTest, TargetShowsOldContentUntilTheWriteIsComplete) {
  struct Case {
    const char* label;
    bool exists;
  };
  for (const Case c : {Case{"new file", false}, Case{"existing file", true}}) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string target = dir.File("out.pdf");
    if (c.exists) dir.Write("out.pdf", "old content that is longer than the new one");
    auto r = WriteAtomically(target, [&](std::FILE* f) -> Result<void> {
      std::fputs("new", f);
      std::fflush(f);
      // While the callback writes, the target is untouched and the data sits elsewhere.
      EXPECT_EQ(ReadFile(target).value_or("<missing>"),
                c.exists ? "old content that is longer than the new one" : "<missing>");
      EXPECT_EQ(names(dir.path()).size(), c.exists ? 2u : 1u);
      return {};
    });
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(ReadFile(target).value_or("<missing>"), "new");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"out.pdf"});
  }
}

TEST(AtomicOutputTest, FailingWriteLeavesTargetAndNoTemporaryFile) {
  for (bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "existing target" : "no target");
    TempDir dir;
    const std::string target = dir.File("out.pdf");
    if (exists) dir.Write("out.pdf", "old");
    auto r = WriteAtomically(target, [](std::FILE* f) -> Result<void> {
      std::fputs("partial", f);
      return Fail("library failed");
    });
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "library failed");
    EXPECT_EQ(ReadFile(target).value_or("<missing>"), exists ? "old" : "<missing>");
    EXPECT_EQ(names(dir.path()).size(), exists ? 1u : 0u);
  }
}

TEST(AtomicOutputTest, MissingFolderIsTheSystemsErrorNamingTheOutput) {
  TempDir dir;
  const std::string target = dir.File("no/such/out.pdf");
  auto r = WriteAtomically(target, writeText("x"));
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(testing::IsSystemError(r.error().message, "create " + Quote(target),
                                     "no such file or directory"));
}

// The longest file name the folder `dir` takes: 255 UTF-16 units on Windows, the folder's
// own limit in bytes elsewhere.
size_t longestNameIn(const std::string& dir) {
#ifdef _WIN32
  (void)dir;
  return 255;
#else
  const long max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<size_t>(max) : 255;
#endif
}

// `count` copies of `letter`.
std::string repeated(std::string_view letter, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) s += letter;
  return s;
}

// The temporary file beside an output adds to its name; a name that fits the folder must
// still be written, however long, and a name beyond the limit is refused before anything
// is written, naming the output.
TEST(AtomicOutputTest, NamesUpToTheLimitAreWrittenAndLongerOnesRefused) {
  TempDir dir;
  const size_t max = longestNameIn(dir.path());
  struct Case {
    std::string label;
    std::string name;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"250 letters", repeated("a", 246) + ".pdf", true},
      {"at the limit", repeated("b", max - 4) + ".pdf", true},
      // Two bytes each in UTF-8 (one unit on Windows): not cut inside a letter.
      {"Cyrillic at the limit in bytes", repeated("ж", (max - 4) / 2) + ".pdf", true},
      {"Cyrillic, odd room", "x" + repeated("ж", (max - 5) / 2) + ".pdf", true},
      {"one past the limit", repeated("c", max - 3) + ".pdf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
#ifdef _WIN32
    // Windows counts a name in UTF-16 units, so these fit there; wine stores them as UTF-8
    // names on a Linux file system, where the temporary name beside them does not.
    if (c.label.starts_with("Cyrillic") && GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")) {
      continue;
    }
#endif
    const std::string target = dir.File(c.name);
    for (bool exists : {false, true}) {
      if (exists && !c.fits) continue;
      if (exists) dir.Write(c.name, "old");
      auto r = WriteAtomically(target, writeText("new"));
      if (c.fits) {
        ASSERT_TRUE(r.has_value()) << r.error().message;
        EXPECT_EQ(ReadFile(target).value_or("<missing>"), "new");
      } else {
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(testing::IsSystemError(r.error().message, "create " + Quote(target),
                                           "file name too long"));
      }
      std::vector<std::string> want;
      if (c.fits) want.push_back(c.name);
      EXPECT_EQ(names(dir.path()), want);
      (void)RemoveFile(target);
    }
  }
}

#ifndef _WIN32
TEST(AtomicOutputTest, DevicesAreWrittenInPlace) {
  auto ok = WriteAtomically("/dev/null", writeText("discarded"));
  EXPECT_TRUE(ok.has_value()) << ok.error().message;

  // The write to a full device fails when the buffer reaches it, or at the final flush
  // when everything fits in the buffer.
  for (size_t size : {size_t{10}, size_t{100000}}) {
    auto full = WriteAtomically("/dev/full", writeText(std::string(size, 'x')));
    ASSERT_FALSE(full.has_value()) << size;
    EXPECT_EQ(full.error().message, "write \"/dev/full\": " + SystemMessage(ENOSPC)) << size;
  }
}

// A writer that loses a failed write (as a library's buffered pipeline may: the C library
// drops its buffer, the next write succeeds) still makes the output fail.
TEST(AtomicOutputTest, WriteErrorTheWriterIgnoredIsFound) {
  auto r = WriteAtomically("/dev/full", [](std::FILE* f) -> Result<void> {
    std::setvbuf(f, nullptr, _IONBF, 0);  // nothing left in a buffer for the flush to find
    (void)std::fwrite("lost", 1, 4, f);
    return {};
  });
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "write \"/dev/full\": " + SystemMessage(EIO));
}

// A Ctrl+C that comes once the run's final output is in place ends nothing: the run
// finishes as a success (it once ended by the signal with its output complete). Before
// that, the interruption ends the process and leaves no file.
TEST(AtomicOutputTest, InterruptionAfterTheFinalOutputIsInPlaceEndsNothing) {
  struct Case {
    const char* label;
    bool final;        // the output written is the one named final
    bool duringWrite;  // the signal comes while it is written, not after
    std::string path;  // "" for a file in the test's folder
  };
  const std::vector<Case> cases = {
      {"after the final output", true, false, ""},
      {"after another output", false, false, ""},
      {"while the final output is written", true, true, ""},
      {"after the final output, a device", true, false, "/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string target = c.path.empty() ? dir.File("out.pdf") : c.path;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      SetFinalOutput(c.final ? target : dir.File("other.pdf"));
      auto written = WriteAtomically(target, [&](std::FILE* f) -> Result<void> {
        std::fputs("new", f);
        if (c.duringWrite) ::raise(SIGINT);
        return {};
      });
      if (!written) ::_exit(3);
      ::raise(SIGINT);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const bool ends = c.final && !c.duringWrite;
    if (ends) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    }
    if (c.path.empty()) {
      EXPECT_EQ(ReadFile(target).value_or("<missing>"), c.duringWrite ? "<missing>" : "new");
      EXPECT_EQ(names(dir.path()), c.duringWrite ? std::vector<std::string>{}
                                                 : std::vector<std::string>{"out.pdf"});
    }
  }
}

TEST(AtomicOutputTest, ReplacedFileKeepsItsPermissionBits) {
  TempDir dir;
  const std::string target = dir.Write("out.pdf", "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ASSERT_TRUE(WriteAtomically(target, writeText("new")).has_value());
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // A new file is not left private to the process, as the temporary file was.
  const std::string fresh = dir.File("fresh.pdf");
  ASSERT_TRUE(WriteAtomically(fresh, writeText("new")).has_value());
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}
#endif

// The written file waits under its temporary name until Finish; one dropped unfinished
// (the split's worker failed after writing, or the run ends) leaves no trace, and the
// previous file of that name stays.
TEST(UnfinishedFileTest, AppearsOnlyWhenFinishedAndVanishesWhenDropped) {
  struct Case {
    const char* label;
    bool exists;
    bool finish;
    const char* want;
  };
  for (const Case c : {Case{"new file, finished", false, true, "new"},
                       Case{"existing file, finished", true, true, "new"},
                       Case{"new file, dropped", false, false, "<missing>"},
                       Case{"existing file, dropped", true, false, "old"}}) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string target = dir.File("out.pdf");
    if (c.exists) dir.Write("out.pdf", "old");
    {
      auto file = WriteUnfinished(target, writeText("new"));
      ASSERT_TRUE(file.has_value()) << file.error().message;
      EXPECT_EQ(ReadFile(target).value_or("<missing>"), c.exists ? "old" : "<missing>");
      EXPECT_EQ(names(dir.path()).size(), c.exists ? 2u : 1u);
      // Moved to another owner (a finishing thread), as the split does.
      UnfinishedFile moved = std::move(*file);
      if (c.finish) {
        auto done = moved.Finish();
        ASSERT_TRUE(done.has_value()) << done.error().message;
        EXPECT_TRUE(moved.Finish().has_value());  // a second call does nothing
      }
    }
    EXPECT_EQ(ReadFile(target).value_or("<missing>"), c.want);
    EXPECT_EQ(names(dir.path()).size(), std::string(c.want) == "<missing>" ? 0u : 1u);
  }
}

// A caller that finishes many files (the split) flushes each folder they were renamed into
// once at the end: Folder names the folder the rename lands in, beside the file behind a
// link, and a file finished that way is in place like any other.
TEST(UnfinishedFileTest, FolderIsWhereTheRenameLands) {
  TempDir dir;
  struct Case {
    const char* label;
    std::string output;
    std::string folder;
    std::string written;  ///< where the new content shows
  };
  std::vector<Case> cases = {
      {"plain", dir.File("out.pdf"), dir.path(), dir.File("out.pdf")},
  };
#ifndef _WIN32
  ASSERT_TRUE(MakeDirs(dir.File("real")).has_value());
  ASSERT_EQ(::symlink("real/behind.pdf", dir.File("link.pdf").c_str()), 0);
  cases.push_back({"behind a link", dir.File("link.pdf"), dir.File("real"), dir.File("real/behind.pdf")});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto file = WriteUnfinished(c.output, writeText("new"));
    ASSERT_TRUE(file.has_value()) << file.error().message;
    // On Windows the folder is written with the system's separator.
    auto slashes = [](std::string path) {
      std::replace(path.begin(), path.end(), '\\', '/');
      return path;
    };
    EXPECT_EQ(slashes(file->Folder()), slashes(c.folder));
    ASSERT_TRUE(file->Finish(UnfinishedFile::Rename::kLeftToCaller).has_value());
    EXPECT_EQ(ReadFile(c.written).value_or("<missing>"), "new");
    EXPECT_TRUE(SyncFolder(file->Folder()).has_value());
  }
}

}  // namespace
}  // namespace atomic_output_test
}  // namespace base
