#pragma once

#include <cstddef>
#include <functional>
#include <memory>

#include "base/result.h"

namespace base {

/// Runs `work` on a new thread with a stack of `bytes` and waits for it to end. For work
/// whose recursion depth the caller has bounded but which may need more stack than a
/// thread has by default; the stack is reserved address space, and memory only as far as
/// the work goes down. Called on a thread started here or by StackThread with a stack of at
/// least `bytes`, `work` runs in place instead: a thread per call costs a thread start, a
/// mapping of the stack and two hand-overs between threads, which a worker running
/// hundreds of such calls would pay every time. Either way an exception that leaves `work` ends in an error
/// here instead of ending the process. Errors: the thread cannot be started (the system's
/// message), or `work` threw.
Result<void> RunWithStack(std::size_t bytes, const std::function<void()>& work);

/// A thread with a stack of a size chosen when it starts, for a worker that calls
/// RunWithStack many times: those calls run on it in place. Joined when it goes away.
class StackThread {
 public:
  StackThread();
  ~StackThread();
  StackThread(StackThread&&) noexcept;
  StackThread& operator=(StackThread&&) noexcept;

  /// Starts `work` on a new thread with a stack of `bytes`. Errors: the thread cannot be
  /// started (the system's message).
  static Result<StackThread> Start(std::size_t bytes, std::function<void()> work);

  /// Waits for the thread to end (at once when there is none). Error: what left `work`
  /// (as RunWithStack names it).
  Result<void> Join();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace base
