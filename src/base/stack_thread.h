#pragma once

#include <cstddef>
#include <functional>

#include "base/result.h"

namespace base {

/// Runs `work` on a new thread with a stack of `bytes` and waits for it to end. For work
/// whose recursion depth the caller has bounded but which may need more stack than a
/// thread has by default; the stack is reserved address space, and memory only as far as
/// the work goes down. An exception that leaves `work` ends in an error here instead of
/// ending the process. Errors: the thread cannot be started (the system's message), or
/// `work` threw.
Result<void> RunWithStack(std::size_t bytes, const std::function<void()>& work);

}  // namespace base
