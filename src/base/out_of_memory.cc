/*
 * Keeps one process-wide flag, set when an allocation fails and never cleared.
 */
#include "base/out_of_memory.h"

#include <atomic>

namespace base {
namespace {

std::atomic<bool> ranOut{false};

}  // namespace

void NoteOutOfMemory() noexcept { ranOut.store(true); }

bool OutOfMemory() noexcept { return ranOut.load(); }

}  // namespace base
