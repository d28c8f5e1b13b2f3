/*
 * Runs Finish on posted files in background threads and hands each result to the callback posted
 * with it. The waiting files, busy_ and closing_ are shared under mu_. One condition variable
 * serves posters awaiting room, threads awaiting work and drain, hence notify_all. With no
 * threads, post does the work itself.
 */
#include "split/finishing_queue.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace split {

finishingQueue::finishingQueue(int threads, std::size_t maxWaiting)
    : maxWaiting_(std::max<std::size_t>(maxWaiting, 1)) {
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

void finishingQueue::post(base::UnfinishedFile file,
                          std::function<void(base::Result<void>)> done) {
  if (threads_.empty()) {
    done(file.Finish());
    return;
  }
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return waiting_.size() < maxWaiting_; });
  waiting_.push_back(item{std::move(file), std::move(done)});
  lock.unlock();
  changed_.notify_all();
}

void finishingQueue::drain() {
  std::unique_lock lock(mu_);
  // An empty queue is not enough: a file already taken off it counts in busy_ until its callback
  // has returned.
  changed_.wait(lock, [&] { return waiting_.empty() && busy_ == 0; });
}

void finishingQueue::run() {
  std::unique_lock lock(mu_);
  for (;;) {
    changed_.wait(lock, [&] { return closing_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // closing, and nothing left
    item next = std::move(waiting_.front());
    waiting_.pop_front();
    ++busy_;
    lock.unlock();
    changed_.notify_all();  // room for a waiting post
    base::Result<void> finished;
    try {
      finished = next.file.Finish();
    } catch (...) {
      finished = base::Fail("unexpected failure");
    }
    next.done(std::move(finished));
    // Drops the file and the callback's captures while busy_ still counts this item, so drain
    // cannot return before they are gone.
    next = item{};
    lock.lock();
    --busy_;
    changed_.notify_all();
  }
}

}  // namespace split
