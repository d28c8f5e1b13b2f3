#include "split/finishing_queue.h"

#include <exception>
#include <system_error>
#include <utility>

namespace split {
namespace {

base::Result<void> syncGuarded(base::UnfinishedFile& file) {
  try {
    return file.Sync();
  } catch (const std::exception& e) {
    return base::Fail(std::string("unexpected failure: ") + e.what());
  } catch (...) {
    return base::Fail("unexpected failure");
  }
}

}  // namespace

finishingQueue::finishingQueue(int threads) {
  for (int i = 0; i < threads; ++i) {
    try {
      threads_.emplace_back([this] { run(); });
    } catch (const std::system_error&) {
      break;  // the threads started so far do the work, or post does it
    }
  }
}

finishingQueue::~finishingQueue() {
  {
    std::lock_guard lock(mu_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

std::future<base::Result<void>> finishingQueue::post(base::UnfinishedFile& file) {
  std::promise<base::Result<void>> done;
  std::future<base::Result<void>> result = done.get_future();
  if (threads_.empty()) {
    done.set_value(syncGuarded(file));
    return result;
  }
  {
    std::lock_guard lock(mu_);
    waiting_.push_back(item{&file, std::move(done)});
  }
  changed_.notify_one();
  return result;
}

void finishingQueue::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // closing, and nothing left
    item next = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    next.done.set_value(syncGuarded(*next.file));
    lock.lock();
  }
}

}  // namespace split
