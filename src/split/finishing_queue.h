#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "base/atomic_output.h"
#include "base/result.h"

namespace split {

// Flushes the split's outputs to stable storage on threads of their own while the workers
// go on. A flush mostly waits for the disk, and flushes waiting on several threads at
// once are served together; done one after another they took longer than all the
// copying. The threads only flush: a worker renames its files and records its jobs
// itself, in its own order, so nothing a user sees depends on them.
class finishingQueue {
 public:
  /// `threads` flushing threads; where none can be started, post flushes at once.
  explicit finishingQueue(int threads);
  /// Flushes every file posted, then ends the threads.
  ~finishingQueue();
  finishingQueue(const finishingQueue&) = delete;
  finishingQueue& operator=(const finishingQueue&) = delete;

  /// Starts base::UnfinishedFile::Sync of `file`, whose result the future gives. Until
  /// then `file` must stay where it is and be left alone.
  std::future<base::Result<void>> post(base::UnfinishedFile& file);

 private:
  struct item {
    base::UnfinishedFile* file;
    std::promise<base::Result<void>> done;
  };
  void run();

  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<item> waiting_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace split
