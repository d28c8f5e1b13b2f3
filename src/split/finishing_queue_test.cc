#include "split/finishing_queue.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/testing/temp_dir.h"

namespace split {
namespace {

using base::testing::ReadFile;
using base::testing::TempDir;

base::Result<base::UnfinishedFile> written(const std::string& path, const std::string& text) {
  return base::WriteUnfinished(path, [&](std::FILE* f) -> base::Result<void> {
    std::fputs(text.c_str(), f);
    return {};
  });
}

// Every file posted is in place, with its own content, once drain returns, and each
// `done` ran once with success; this holds with finishing threads, with a queue of one
// that makes the posting thread wait, and with no threads at all (post finishes itself).
TEST(FinishingQueueTest, EveryPostedFileIsInPlaceAfterDrain) {
  struct Case {
    const char* label;
    int threads;
    std::size_t waiting;
  };
  for (const Case c : {Case{"four threads", 4, 16}, Case{"queue of one", 2, 1},
                       Case{"no threads", 0, 16}}) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::mutex mu;
    std::vector<std::string> done;
    std::atomic<int> failed{0};
    finishingQueue queue(c.threads, c.waiting);
    for (int i = 0; i < 40; ++i) {
      const std::string name = "out" + std::to_string(i) + ".pdf";
      auto file = written(dir.File(name), "content " + std::to_string(i));
      ASSERT_TRUE(file.has_value()) << file.error().message;
      queue.post(std::move(*file), [&, name](base::Result<void> r) {
        if (!r) ++failed;
        std::lock_guard lock(mu);
        done.push_back(name);
      });
    }
    queue.drain();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(done.size(), 40u);
    auto entries = base::ReadDir(dir.path());
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->size(), 40u);  // no temporary file left
    for (int i = 0; i < 40; ++i) {
      EXPECT_EQ(ReadFile(dir.File("out" + std::to_string(i) + ".pdf")).value_or("<missing>"),
                "content " + std::to_string(i));
    }
  }
}

// Files still waiting when the queue goes away are finished, not dropped.
TEST(FinishingQueueTest, GoingAwayFinishesWhatWaits) {
  TempDir dir;
  std::atomic<int> done{0};
  {
    finishingQueue queue(1, 64);
    for (int i = 0; i < 20; ++i) {
      auto file = written(dir.File("f" + std::to_string(i) + ".pdf"), "x");
      ASSERT_TRUE(file.has_value());
      queue.post(std::move(*file), [&](base::Result<void> r) { done += r ? 1 : 0; });
    }
  }
  EXPECT_EQ(done.load(), 20);
  auto entries = base::ReadDir(dir.path());
  ASSERT_TRUE(entries.has_value());
  EXPECT_EQ(entries->size(), 20u);
}

}  // namespace
}  // namespace split
