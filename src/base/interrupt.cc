#include "base/interrupt.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#ifdef _WIN32
#include <windows.h>

#include "base/utf16.h"
#else
#include <time.h>
#include <unistd.h>
#endif

#include "base/text.h"

namespace base {
namespace {

// The handler runs at any moment, on any thread, and may call only what is safe there: no
// allocation, no locks. So the paths live in slots made before the handler reads them,
// and each slot's state says whether its path may be read:
//   kFree -> kFilling (a guard claims the slot and sets its path) -> kReady
//   kReady -> kFree (the guard goes away) or kReady -> kRemoving (the handler took it).
// The slots come in blocks of 64 chained into a list that only grows: a guard that finds
// every slot taken adds a block (outside the handler, under a lock the handler never
// takes) and links it with one atomic store, so the handler walks a list whose blocks stay
// where they are for the life of the process. A split runs many workers that each hold up
// to seventeen unfinished files at once, so no fixed number of slots is enough. Each path
// is a copy the guard owns; a slot only points at it.
constexpr int kSlotsPerBlock = 64;
enum SlotState : int { kFree, kFilling, kReady, kRemoving };

#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif

struct Slot {
  std::atomic<int> state{kFree};
  const PathChar* path = nullptr;  ///< read only in kReady/kRemoving, set in kFilling
};

struct SlotBlock {
  Slot slots[kSlotsPerBlock];
  std::atomic<SlotBlock*> next{nullptr};
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states without locks");
static_assert(std::atomic<SlotBlock*>::is_always_lock_free, "the handler walks the blocks without locks");

SlotBlock firstBlock;
std::mutex growLock;  // taken by guards adding a block, never by the handler

// The block after `block`, added when there is none. Null when no memory is left.
SlotBlock* nextBlock(SlotBlock* block) {
  if (SlotBlock* next = block->next.load(std::memory_order_acquire)) return next;
  std::lock_guard<std::mutex> lock(growLock);
  if (SlotBlock* next = block->next.load(std::memory_order_acquire)) return next;
  auto* added = new (std::nothrow) SlotBlock;
  if (added != nullptr) block->next.store(added, std::memory_order_release);
  return added;
}

// A temporary file exists before its guard does. So that the handler cannot run between
// the two and miss the file, makers count themselves in `making` and the handler, having
// set `interrupted`, waits until the count is zero. Both sides write their own flag before
// reading the other's (sequentially consistent), so either the handler sees the maker and
// waits, or the maker sees the interruption and makes no file.
std::atomic<bool> interrupted{false};
std::atomic<int> making{0};

// The final output's step follows the same pattern: `completing` while it runs, `complete`
// once it succeeded. The handler, having set `interrupted`, waits for a step under way and
// then ends nothing if the run is complete; a step that sees the interruption is not run.
std::atomic<bool> completing{false};
std::atomic<bool> complete{false};

std::mutex finalOutputLock;
std::string finalOutput;

// The wait is bounded: a maker that needs a lock the interrupted thread holds (the
// allocator's, say) would never finish, and a file left behind beats a process that hangs.
void waitForMakers() {
  for (int ms = 0; ms < 500 && making.load() > 0; ++ms) {
#ifdef _WIN32
    Sleep(1);
#else
    struct timespec pause = {0, 1000000};
    ::nanosleep(&pause, nullptr);  // async-signal-safe, unlike the thread library's waits
#endif
  }
}

// Whether the run was complete when the interruption came (a step putting the final
// output in place is waited for, boundedly like the makers).
bool runComplete() {
  interrupted.store(true);
  for (int ms = 0; ms < 500 && completing.load(); ++ms) {
#ifdef _WIN32
    Sleep(1);
#else
    struct timespec pause = {0, 1000000};
    ::nanosleep(&pause, nullptr);
#endif
  }
  return complete.load();
}

void removeRegisteredFiles() {
  interrupted.store(true);
  waitForMakers();
  for (SlotBlock* block = &firstBlock; block != nullptr;
       block = block->next.load(std::memory_order_acquire)) {
    for (Slot& slot : block->slots) {
      int expected = kReady;
      if (!slot.state.compare_exchange_strong(expected, kRemoving)) continue;
#ifdef _WIN32
      DeleteFileW(slot.path);
#else
      ::unlink(slot.path);
#endif
    }
  }
}

#ifdef _WIN32
// Ctrl+C, Ctrl+Break, and the console's window closed, the user logging off or the
// system shutting down. Windows runs this on a thread it starts for the event while the
// workers go on; for the last three it ends the process about five seconds later, and
// the waits here take at most a second. Files the system removes by their handles
// (base::TempHold) go even if it runs out of time.
BOOL WINAPI onConsoleEvent(DWORD event) {
  // A complete run goes on to its end; closing, logging off and shutting down end the
  // process all the same, so what is left to clean is cleaned now.
  const bool complete = runComplete();
  if (complete && (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)) return TRUE;
  removeRegisteredFiles();
  // Ended here, as a signal's default action ends the process on Linux: the system's
  // handler would call ExitProcess, whose exit handlers and library clean-up may wait for a
  // lock that a worker, stopped mid-way, still holds. The status is the one a shell shows
  // on Linux for the matching signal: 130 for Ctrl+C and Ctrl+Break (SIGINT), 129 for a
  // closed console, a log-off or a shutdown (SIGHUP, a terminal hanging up).
  const UINT stopped = (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ? 128 + 2 : 128 + 1;
  TerminateProcess(GetCurrentProcess(), complete ? 0 : stopped);
  return TRUE;
}

void installHandler() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }
#else
void onSignal(int sig) {
  const int savedErrno = errno;
  if (runComplete()) {
    errno = savedErrno;
    return;  // the outputs are in place: the run ends as a success
  }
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

// The signals that end the program by default: an interrupt (Ctrl+C), a termination
// request, and the terminal going away (SIGHUP, its window closed or the session ended).
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void installHandler() {
  for (int sig : kEndingSignals) {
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
  const std::wstring text = SystemPath(path);
#else
  const std::string& text = path;
#endif
  if (text.empty()) return;
  path_.reset(new (std::nothrow) PathChar[text.size() + 1]);
  if (!path_) return;
  std::memcpy(path_.get(), text.c_str(), (text.size() + 1) * sizeof(PathChar));
  for (SlotBlock* block = &firstBlock; block != nullptr; block = nextBlock(block)) {
    for (Slot& slot : block->slots) {
      int expected = kFree;
      if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
      slot.path = path_.get();
      slot.state.store(kReady, std::memory_order_release);
      slot_ = &slot;
      return;
    }
  }
  path_.reset();  // no memory for another block: not registered
}

namespace {

#ifndef _WIN32
// Holds the ending signals back on this thread while it lives: the handler must not run
// on a thread that is counted in `making`, or it would wait for itself.
class HoldSignals {
 public:
  HoldSignals() {
    sigset_t block;
    sigemptyset(&block);
    for (int sig : kEndingSignals) sigaddset(&block, sig);
    pthread_sigmask(SIG_BLOCK, &block, &old_);
  }
  ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  HoldSignals(const HoldSignals&) = delete;
  HoldSignals& operator=(const HoldSignals&) = delete;

 private:
  sigset_t old_;
};
#else
// The console's handler runs on a thread of its own, never on a maker's.
struct HoldSignals {};
#endif

}  // namespace

RemoveOnInterrupt::~RemoveOnInterrupt() {
  if (slot_ == nullptr) return;
  int expected = kReady;
  // When the handler holds the slot the process is ending; leave the slot, and the path
  // it reads, to it.
  if (!static_cast<Slot*>(slot_)->state.compare_exchange_strong(expected, kFree)) {
    (void)path_.release();
  }
}

Result<GuardedTempFile> CreateGuardedTempFile(const std::string& dir, std::string_view prefix,
                                              std::string_view suffix, TempKind kind) {
  // Installed before the file exists: a signal's default action would leave it behind.
  std::call_once(installed, installHandler);
  [[maybe_unused]] HoldSignals held;
  making.fetch_add(1);
  Result<GuardedTempFile> made = std::unexpected(MakeError("interrupted"));
  if (!interrupted.load()) {
    if (auto temp = CreateTempFile(dir, prefix, suffix, kind); !temp) {
      made = std::unexpected(std::move(temp.error()));
    } else if (auto guard = std::make_unique<RemoveOnInterrupt>(temp->path); !guard->Registered()) {
      // A file an interruption would leave behind is not made at all.
      temp->file.reset();
      (void)RemoveFile(temp->path);
      made = std::unexpected(MakeError("cannot register " + Quote(temp->path) +
                                       " for removal on interruption: out of memory"));
    } else {
      made = GuardedTempFile{std::move(temp->path), std::move(temp->file), std::move(temp->hold),
                             std::move(guard)};
    }
  }
  making.fetch_sub(1);
  return made;
}

void SetFinalOutput(const std::string& path) {
  std::lock_guard<std::mutex> lock(finalOutputLock);
  finalOutput = path;
}

bool IsFinalOutput(const std::string& path) {
  std::lock_guard<std::mutex> lock(finalOutputLock);
  return !finalOutput.empty() && finalOutput == path;
}

Result<void> CompleteRun(const std::function<Result<void>()>& putInPlace) {
  std::call_once(installed, installHandler);
  // The handler must not run on this thread while it waits for the step.
  [[maybe_unused]] HoldSignals held;
  completing.store(true);
  Result<void> done = std::unexpected(MakeError("interrupted"));
  if (!interrupted.load()) {
    done = putInPlace();
    if (done) complete.store(true);
  }
  completing.store(false);
  return done;
}

}  // namespace base
