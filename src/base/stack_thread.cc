#include "base/stack_thread.h"

#include <pthread.h>

#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace base {
namespace {

struct Task {
  const std::function<void()>* work;
  std::string failure;  ///< what escaped `work`, empty when nothing did
};

void* runTask(void* arg) {
  Task& task = *static_cast<Task*>(arg);
  try {
    (*task.work)();
  } catch (const std::bad_alloc&) {
    task.failure = "out of memory";
  } catch (const std::exception& e) {
    task.failure = e.what();
    if (task.failure.empty()) task.failure = "unexpected failure";
  } catch (...) {
    task.failure = "unexpected failure";
  }
  return nullptr;
}

}  // namespace

Result<void> RunWithStack(std::size_t bytes, const std::function<void()>& work) {
  Task task{&work, {}};
  pthread_attr_t attr;
  if (int e = ::pthread_attr_init(&attr); e != 0) return Fail("start thread: " + std::string(std::strerror(e)));
  int e = ::pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  if (e == 0) e = ::pthread_create(&thread, &attr, runTask, &task);
  ::pthread_attr_destroy(&attr);
  if (e != 0) return Fail("start thread: " + std::string(std::strerror(e)));
  ::pthread_join(thread, nullptr);
  if (!task.failure.empty()) return Fail(task.failure);
  return {};
}

}  // namespace base
