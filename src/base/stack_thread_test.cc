#include "base/stack_thread.h"

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace {

// Whatever leaves the work ends as an error of the call, never as the end of the process.
TEST(RunWithStackTest, ExceptionsOfTheWorkBecomeErrors) {
  struct Case {
    const char* name;
    std::function<void()> work;
    std::string want;  ///< "" for success
  };
  const std::vector<Case> cases = {
      {"nothing thrown", [] {}, ""},
      {"out of memory", [] { throw std::bad_alloc(); }, "out of memory"},
      {"standard exception", [] { throw std::runtime_error("broken"); }, "broken"},
      {"anything else", [] { throw 42; }, "unexpected failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = RunWithStack(1 << 20, c.work);
    if (c.want.empty()) {
      EXPECT_TRUE(r);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().message, c.want);
    }
  }
}

TEST(RunWithStackTest, ThreadThatCannotStartIsAnError) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows reserves a thread's stack lazily and starts it all the same";
#endif
  // More stack than any address space holds.
  auto r = RunWithStack(std::size_t(1) << 62, [] {});
  EXPECT_FALSE(r);
}

}  // namespace
}  // namespace base
