#include "base/stack_thread.h"

#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace stack_thread_test {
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

// A worker started with a large stack runs the calls that fit in it on itself, instead of
// paying a thread per call; a call that asks for more, and a call from any other thread,
// still gets a thread of its own. A thread RunWithStack started serves the calls inside it.
TEST(StackThreadTest, CallsThatFitTheThreadsStackRunInPlace) {
  struct Case {
    const char* name;
    std::size_t threadStack;  ///< 0: the call is made inside RunWithStack(8 MB) instead
    std::size_t asked;
    bool inPlace;
  };
  const std::vector<Case> cases = {
      {"asked less", 8 << 20, 1 << 20, true},
      {"asked as much", 8 << 20, 8 << 20, true},
      {"asked more", 1 << 20, 8 << 20, false},
      {"inside a call, asked less", 0, 1 << 20, true},
      {"inside a call, asked more", 0, 16 << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::thread::id outer, inner;
    Result<void> call;
    auto work = [&] {
      outer = std::this_thread::get_id();
      call = RunWithStack(c.asked, [&] { inner = std::this_thread::get_id(); });
    };
    if (c.threadStack == 0) {
      ASSERT_TRUE(RunWithStack(8 << 20, work));
    } else {
      auto t = StackThread::Start(c.threadStack, work);
      ASSERT_TRUE(t) << t.error().message;
      EXPECT_TRUE(t->Join());
    }
    EXPECT_TRUE(call);
    EXPECT_EQ(inner == outer, c.inPlace);
    EXPECT_NE(outer, std::this_thread::get_id());
  }
  // The test's own thread was not started with a stack of its choosing.
  std::thread::id inner;
  ASSERT_TRUE(RunWithStack(1 << 20, [&] { inner = std::this_thread::get_id(); }));
  EXPECT_NE(inner, std::this_thread::get_id());
}

// What escapes a call run in place is that call's error, and the thread goes on; what
// escapes the thread's own work is the error of Join, once.
TEST(StackThreadTest, ExceptionsEndAsErrorsOfTheCallOrOfTheJoin) {
  Result<void> call;
  bool wentOn = false;
  auto t = StackThread::Start(8 << 20, [&] {
    call = RunWithStack(1 << 20, [] { throw std::bad_alloc(); });
    wentOn = true;
    throw std::runtime_error("broken");
  });
  ASSERT_TRUE(t);
  auto joined = t->Join();
  ASSERT_FALSE(joined);
  EXPECT_EQ(joined.error().message, "broken");
  EXPECT_TRUE(t->Join());
  ASSERT_FALSE(call);
  EXPECT_EQ(call.error().message, "out of memory");
  EXPECT_TRUE(wentOn);
  // Dropped without a join, the thread is waited for all the same.
  bool ran = false;
  {
    auto dropped = StackThread::Start(1 << 20, [&] { ran = true; });
    ASSERT_TRUE(dropped);
  }
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace stack_thread_test
}  // namespace base
