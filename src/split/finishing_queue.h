#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "base/atomic_output.h"
#include "base/result.h"

namespace split {

// Finishes the split's outputs (flush to stable storage, rename into place) on threads of
// its own, so a worker goes on to its next output meanwhile. Flushing mostly waits for
// the disk, and waits on several threads at once are served together; done one by one
// on the workers' threads they took as long as all the copying.
class finishingQueue {
 public:
  /// `threads` finishing threads (where none can be started, post finishes the file
  /// itself); post waits while `maxWaiting` files wait, which bounds the open files.
  finishingQueue(int threads, std::size_t maxWaiting);
  /// Finishes every file posted, then ends the threads.
  ~finishingQueue();
  finishingQueue(const finishingQueue&) = delete;
  finishingQueue& operator=(const finishingQueue&) = delete;

  /// Queues `file`; `done` then runs on a finishing thread with the result of finishing it.
  /// `done` must not throw.
  void post(base::UnfinishedFile file, std::function<void(base::Result<void>)> done);

  /// Waits until every file posted so far is finished and its `done` has run.
  void drain();

 private:
  struct item {
    base::UnfinishedFile file;
    std::function<void(base::Result<void>)> done;
  };
  void run();

  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<item> waiting_;
  std::size_t busy_ = 0;  // items taken and not yet done
  std::size_t maxWaiting_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace split
