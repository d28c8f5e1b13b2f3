#include "base/interrupt.h"

#include <optional>
#include <string>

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

TEST(InterruptTest, ManyGuardsAtOnceAllRemoved) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) paths.push_back(dir.Write("f" + std::to_string(i), "x"));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::vector<std::optional<RemoveOnInterrupt>> guards(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) guards[i].emplace(paths[i]);
    ::raise(SIGTERM);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  for (const std::string& p : paths) EXPECT_FALSE(ReadFile(p).has_value()) << p;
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
