#include "base/stack_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <utility>

namespace base {
namespace {

// The stack of the calling thread when a StackThread started it, else 0: what RunWithStack
// may use in place.
thread_local std::size_t stackOfThisThread = 0;

// Runs `work`, keeping what escaped it as text (empty when nothing did).
std::string runCaught(const std::function<void()>& work) {
  try {
    work();
    return {};
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    std::string what = e.what();
    return what.empty() ? "unexpected failure" : what;
  } catch (...) {
    return "unexpected failure";
  }
}

struct Task {
  const std::function<void()>* work = nullptr;
  std::size_t stack = 0;  ///< the thread's stack, which calls of RunWithStack may use in place
  std::string failure;    ///< what escaped `work`, empty when nothing did
};

void* runTask(void* arg) {
  Task& task = *static_cast<Task*>(arg);
  stackOfThisThread = task.stack;
  task.failure = runCaught(*task.work);
  return nullptr;
}

// Starts `task` on a thread with a stack of `bytes`.
Result<pthread_t> startThread(std::size_t bytes, Task& task) {
  pthread_attr_t attr;
  if (int e = ::pthread_attr_init(&attr); e != 0) return Fail("start thread: " + std::string(std::strerror(e)));
  int e = ::pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  if (e == 0) e = ::pthread_create(&thread, &attr, runTask, &task);
  ::pthread_attr_destroy(&attr);
  if (e != 0) return Fail("start thread: " + std::string(std::strerror(e)));
  return thread;
}

}  // namespace

Result<void> RunWithStack(std::size_t bytes, const std::function<void()>& work) {
  if (stackOfThisThread >= bytes) {
    if (std::string failure = runCaught(work); !failure.empty()) return Fail(failure);
    return {};
  }
  Task task{&work, bytes, {}};
  auto thread = startThread(bytes, task);
  if (!thread) return std::unexpected(std::move(thread.error()));
  ::pthread_join(*thread, nullptr);
  if (!task.failure.empty()) return Fail(task.failure);
  return {};
}

struct StackThread::Impl {
  std::function<void()> work;
  Task task;
  pthread_t thread{};
  bool running = false;  ///< started and not yet joined
};

StackThread::StackThread() = default;
StackThread::StackThread(StackThread&&) noexcept = default;
StackThread& StackThread::operator=(StackThread&& other) noexcept {
  if (this != &other) {
    (void)Join();
    impl_ = std::move(other.impl_);
  }
  return *this;
}
StackThread::~StackThread() { (void)Join(); }

Result<StackThread> StackThread::Start(std::size_t bytes, std::function<void()> work) {
  StackThread t;
  // On the heap, so the running thread's task stays where it is when `t` moves.
  t.impl_ = std::make_unique<Impl>();
  t.impl_->work = std::move(work);
  t.impl_->task.work = &t.impl_->work;
  t.impl_->task.stack = bytes;
  auto thread = startThread(bytes, t.impl_->task);
  if (!thread) return std::unexpected(std::move(thread.error()));
  t.impl_->thread = *thread;
  t.impl_->running = true;
  return t;
}

Result<void> StackThread::Join() {
  if (!impl_ || !impl_->running) return {};
  ::pthread_join(impl_->thread, nullptr);
  impl_->running = false;
  if (!impl_->task.failure.empty()) return Fail(impl_->task.failure);
  return {};
}

}  // namespace base
