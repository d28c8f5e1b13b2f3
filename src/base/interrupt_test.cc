#include "base/interrupt.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/temp_dir.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace base {
namespace interrupt_test {
namespace {

using testing::ReadFile;
using testing::TempDir;

#ifndef _WIN32
TEST(InterruptTest, SignalRemovesGuardedFilesAndEndsTheProcessBySignal) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    TempDir dir;
    const std::string guarded = dir.Write("guarded.tmp", "x");
    const std::string released = dir.Write("released.tmp", "x");
    const std::string unguarded = dir.Write("unguarded.tmp", "x");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RemoveOnInterrupt keep(guarded);
      { RemoveOnInterrupt gone(released); }
      ::raise(sig);
      ::_exit(0);  // not reached when the signal ends the process
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), sig);
    }
    EXPECT_FALSE(ReadFile(guarded).has_value()) << "the guarded file is still there";
    EXPECT_TRUE(ReadFile(released).has_value()) << "a released guard still removed its file";
    EXPECT_TRUE(ReadFile(unguarded).has_value());
  }
}

// Any number of guards at once: the table of paths once had 64 places and dropped the
// guards beyond them without a word, so a split whose workers held more unfinished files
// left some behind on Ctrl+C.
TEST(InterruptTest, ManyGuardsAtOnceAllRemoved) {
  for (int count : {40, 64, 65, 200, 1000}) {
    SCOPED_TRACE(std::to_string(count) + " guards");
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) paths.push_back(dir.Write("f" + std::to_string(i), "x"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::vector<std::optional<RemoveOnInterrupt>> guards(paths.size());
      for (size_t i = 0; i < paths.size(); ++i) {
        guards[i].emplace(paths[i]);
        if (!guards[i]->Registered()) ::_exit(3);
      }
      // Guards that come and go leave their places to others, in any block.
      for (size_t i = 0; i < paths.size(); i += 7) guards[i].reset();
      for (size_t i = 0; i < paths.size(); i += 7) guards[i].emplace(paths[i]);
      ::raise(SIGTERM);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)
        << (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status)) : "");
    int left = 0;
    for (const std::string& p : paths) left += ReadFile(p).has_value() ? 1 : 0;
    EXPECT_EQ(left, 0) << "files left behind";
  }
}

// The same for temporary files made guarded, as every output of the program is: the 65th
// and later ones are removed too.
TEST(InterruptTest, ManyGuardedTempFilesAllRemoved) {
  TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<GuardedTempFile> files;
    for (int i = 0; i < 150; ++i) {
      auto made = CreateGuardedTempFile(dir.path(), "t", ".tmp", TempKind::kOutput);
      if (!made) ::_exit(3);
      files.push_back(std::move(*made));
    }
    ::raise(SIGINT);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{}) << "temporary files left behind";
}
#endif

TEST(InterruptTest, GuardLeavesTheFileWhenItGoesAwayNormally) {
  TempDir dir;
  const std::string path = dir.Write("kept.tmp", "x");
  { RemoveOnInterrupt guard(path); }
  EXPECT_EQ(ReadFile(path).value_or(""), "x");
}

}  // namespace
}  // namespace interrupt_test
}  // namespace base
