#include "split/finishing_queue.h"

#include <cstdio>
#include <deque>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/testing/temp_dir.h"

namespace split {
namespace finishing_queue_test {
namespace {

using base::testing::ReadFile;
using base::testing::TempDir;

base::Result<base::UnfinishedFile> written(const std::string& path, const std::string& text) {
  return base::WriteUnfinished(path, [&](std::FILE* f) -> base::Result<void> {
    std::fputs(text.c_str(), f);
    return {};
  });
}

// Every file posted is flushed, and only flushed: it appears under its name when its
// owner finishes it after the flush, with its own content, and not before. This holds
// with flushing threads and with none (post flushes at once).
TEST(FinishingQueueTest, PostedFilesAreFlushedAndLeftToTheirOwner) {
  for (int threads : {4, 1, 0}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    TempDir dir;
    std::deque<base::UnfinishedFile> files;
    std::deque<std::future<base::Result<void>>> flushed;
    {
      finishingQueue queue(threads);
      for (int i = 0; i < 40; ++i) {
        auto file = written(dir.File("out" + std::to_string(i) + ".pdf"), "content " + std::to_string(i));
        ASSERT_TRUE(file.has_value()) << file.error().message;
        files.push_back(std::move(*file));
        flushed.push_back(queue.post(files.back()));
      }
      for (auto& f : flushed) {
        auto r = f.get();
        EXPECT_TRUE(r.has_value()) << r.error().message;
      }
      EXPECT_FALSE(ReadFile(dir.File("out0.pdf")).has_value()) << "renamed by the queue";
    }
    for (base::UnfinishedFile& f : files) ASSERT_TRUE(f.Finish().has_value());
    auto entries = base::ReadDir(dir.path());
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->size(), 40u);  // no temporary file left
    for (int i = 0; i < 40; ++i) {
      EXPECT_EQ(ReadFile(dir.File("out" + std::to_string(i) + ".pdf")).value_or("<missing>"),
                "content " + std::to_string(i));
    }
  }
}

}  // namespace
}  // namespace finishing_queue_test
}  // namespace split
