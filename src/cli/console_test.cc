/*
 * Tests the text of the console lines, the callbacks that print them, and that lines from many
 * threads stay whole. The format tests call the formatting functions directly. The others swap a
 * standard stream's descriptor for a file with Capture, print, and read the file back after Finish
 * has restored the stream.
 */
#include "cli/console.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <latch>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/temp_dir.h"

namespace cli {
namespace console_test {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Sends file descriptor `fd` (1 or 2) to a file in a scratch folder until Finish, which
// returns what was written there.
class Capture {
 public:
  explicit Capture(int fd) : fd_(fd), path_(dir_.File("captured")) {
    // O_APPEND: every write lands whole at the end, whatever the other threads do.
    int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_GE(file, 0) << path_;
    // Flushes text still buffered by stdio, which would otherwise land in the capture file.
    std::fflush(nullptr);
    saved_ = ::dup(fd_);
    ::dup2(file, fd_);
    ::close(file);
  }
  ~Capture() { Finish(); }
  std::string Finish() {
    // A negative saved_ means the stream is already restored. The destructor can therefore call
    // Finish again after a test did, and a second call returns the kept text.
    if (saved_ < 0) return text_;
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
    text_ = base::testing::ReadFile(path_).value_or("<not written>");
    return text_;
  }

 private:
  // Must stay declared before path_: members are initialised in this order, and path_ is built
  // from dir_.
  base::testing::TempDir dir_;
  int fd_;
  int saved_ = -1;
  std::string path_;
  std::string text_;
};

TEST(ConsoleTest, ProgressLineFormat) {
  struct Case {
    int64_t done, total;
    std::string label, want;
  };
  const Case cases[] = {
      {1, 3, "a.pdf", "[progress] 1/3 done: a.pdf\n"},
      {0, 0, "", "[progress] 0/0 done: \n"},
      {12, 1000, "счёт 2024.pdf", "[progress] 12/1000 done: счёт 2024.pdf\n"},
      {9000000000, 9000000001, "big", "[progress] 9000000000/9000000001 done: big\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatProgressLine(c.done, c.total, c.label), c.want);
  }
}

TEST(ConsoleTest, TimingLineTruncatesToWholeMilliseconds) {
  struct Case {
    nanoseconds elapsed;
    std::string want;
  };
  // 999,999 ns is one nanosecond short of a millisecond and must still print as 0, which rounding
  // would turn into 1.
  const Case cases[] = {
      {nanoseconds(0), "[time] report analyze = 0 ms\n"},
      {nanoseconds(999'999), "[time] report analyze = 0 ms\n"},
      {microseconds(1'900), "[time] report analyze = 1 ms\n"},
      {milliseconds(2'005), "[time] report analyze = 2005 ms\n"},
      {std::chrono::hours(3), "[time] report analyze = 10800000 ms\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed.count());
    EXPECT_EQ(FormatTimingLine("report analyze", c.elapsed), c.want);
  }
}

TEST(ConsoleTest, DisabledPrintersDoNotExist) {
  EXPECT_FALSE(makeProgressFunc(false));
  EXPECT_FALSE(makeTimingFunc(false));
}

TEST(ConsoleTest, PrintersWriteTheirLinesToStandardError) {
  base::ProgressFunc progress = makeProgressFunc(true);
  base::TimingFunc timing = makeTimingFunc(true);
  ASSERT_TRUE(progress);
  ASSERT_TRUE(timing);
  Capture err(2);
  Capture out(1);
  progress(1, 2, "a.pdf");
  timing("split-ranges total", microseconds(41'999));
  WriteStderr("error: no input pdf files\n");
  WriteStdout("help text\n");
  // The three lines must arrive in call order, with 41,999 µs cut to 41 ms.
  EXPECT_EQ(err.Finish(),
            "[progress] 1/2 done: a.pdf\n[time] split-ranges total = 41 ms\nerror: no input pdf files\n");
  EXPECT_EQ(out.Finish(), "help text\n");
}

// Eight threads print 2,000 lines each, with progress lines for even numbers and time lines for
// odd ones, so both callbacks compete for the same stream.
TEST(ConsoleTest, LinesFromManyThreadsNeverMix) {
  constexpr int kThreads = 8;
  constexpr int kLines = 2000;
  base::ProgressFunc progress = makeProgressFunc(true);
  base::TimingFunc timing = makeTimingFunc(true);
  std::vector<std::string> labels;
  // The 200 repeated letters make each line long enough for a write in pieces to show, and the
  // single-digit numbers keep any label from being part of another.
  for (int t = 0; t < kThreads; ++t) labels.push_back("worker-" + std::to_string(t) + std::string(200, static_cast<char>('a' + t)));

  Capture err(2);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is copied because the loop goes on changing it; everything else taken by reference
    // outlives the threads, which are joined below. The latch holds each thread until all have
    // started, so that they print at the same time.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int i = 1; i <= kLines; ++i) {
        if (i % 2 == 0) {
          progress(i, kLines, labels[t]);
        } else {
          timing(labels[t], milliseconds(i));
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  std::string text = err.Finish();

  // Every line must be one of the lines a thread printed, and each thread's lines must
  // arrive complete and in its own order.
  std::map<std::string, int> lastSeen;
  std::istringstream in(text);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ++count;
    int index = -1;
    for (int t = 0; t < kThreads; ++t) {
      if (line.find(labels[t]) != std::string::npos) index = t;
    }
    ASSERT_GE(index, 0) << "mixed line: " << line.substr(0, 80);
    // A new entry starts at 0, so a thread's first line is checked as number 1, a time line of 1
    // ms. The counter then predicts every later line, and a lost, repeated or reordered one breaks
    // the match.
    int& last = lastSeen[labels[index]];
    ++last;
    std::string want = last % 2 == 0 ? FormatProgressLine(last, kLines, labels[index])
                                     : FormatTimingLine(labels[index], milliseconds(last));
    // getline drops the line feed, so the expected line must lose its own.
    want.pop_back();
    ASSERT_EQ(line, want);
  }
  EXPECT_EQ(count, kThreads * kLines);
  // getline also accepts a last line without a line feed, so the ending is checked separately.
  EXPECT_TRUE(text.ends_with("\n"));
}

}  // namespace
}  // namespace console_test
}  // namespace cli
