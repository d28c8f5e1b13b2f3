#include "base/interrupt.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#ifdef _WIN32
#include <windows.h>

#include "base/utf16.h"
#else
#include <unistd.h>
#endif

namespace base {
namespace {

// The handler runs at any moment, on any thread, and may call only what is safe there: no
// allocation, no locks. So the paths live in a fixed table of preallocated buffers, and
// each slot's state says whether its path may be read:
//   kFree -> kFilling (a guard claims the slot and copies its path) -> kReady
//   kReady -> kFree (the guard goes away) or kReady -> kRemoving (the handler took it).
// A path too long for a slot, or a guard beyond the table, is not protected; the owner
// still removes the file on every ordinary way out.
constexpr int kSlots = 64;
constexpr size_t kPathChars = 4096;
enum SlotState : int { kFree, kFilling, kReady, kRemoving };

#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

struct Slot {
  std::atomic<int> state{kFree};
  PathChar path[kPathChars];
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states without locks");

Slot slots[kSlots];

void removeRegisteredFiles() {
  for (Slot& slot : slots) {
    int expected = kReady;
    if (!slot.state.compare_exchange_strong(expected, kRemoving)) continue;
#ifdef _WIN32
    DeleteFileW(slot.path);
#else
    ::unlink(slot.path);
#endif
  }
}

#ifdef _WIN32
BOOL WINAPI onConsoleEvent(DWORD) {
  removeRegisteredFiles();
  // Not handled: the next handler (the system's) ends the process.
  return FALSE;
}

void installHandler() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }
#else
void onSignal(int sig) {
  const int savedErrno = errno;
  removeRegisteredFiles();
  // End the process as the signal would have: default action, then the signal again.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
  errno = savedErrno;
}

void installHandler() {
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    // A signal the process was started to ignore (nohup, a background job) stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
  }
}
#endif

std::once_flag installed;

}  // namespace

RemoveOnInterrupt::RemoveOnInterrupt(const std::string& path) {
  std::call_once(installed, installHandler);
#ifdef _WIN32
  const std::wstring text = Widen(path);
#else
  const std::string& text = path;
#endif
  if (text.empty() || text.size() >= kPathChars) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slots[i].path, text.c_str(), (text.size() + 1) * sizeof(PathChar));
    slots[i].state.store(kReady, std::memory_order_release);
    slot_ = i;
    return;
  }
}

RemoveOnInterrupt::~RemoveOnInterrupt() {
  if (slot_ < 0) return;
  int expected = kReady;
  // When the handler holds the slot the process is ending; leave the slot to it.
  slots[slot_].state.compare_exchange_strong(expected, kFree);
}

}  // namespace base
