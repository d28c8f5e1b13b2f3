#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/file.h"
#include "base/result.h"

namespace base {

/// Removes a file when the process is interrupted (SIGINT, SIGTERM, SIGHUP; on Windows
/// Ctrl+C, Ctrl+Break, closing the console, logging off and shutting down) while the guard
/// lives; the interrupted process
/// then ends as the signal would end it. The guard does not remove the file when it goes
/// away normally: the owner does. Any number of guards may live at once, on any thread.
class RemoveOnInterrupt {
 public:
  explicit RemoveOnInterrupt(const std::string& path);
  ~RemoveOnInterrupt();
  RemoveOnInterrupt(const RemoveOnInterrupt&) = delete;
  RemoveOnInterrupt& operator=(const RemoveOnInterrupt&) = delete;

  /// Whether the file is protected: false only for an empty path or when no memory was
  /// left to note it (CreateGuardedTempFile then makes no file).
  bool Registered() const { return slot_ != nullptr; }

 private:
  void* slot_ = nullptr;  ///< the slot of the table holding the path
#ifdef _WIN32
  std::unique_ptr<wchar_t[]> path_;
#else
  std::unique_ptr<char[]> path_;
#endif
};

/// A temporary file (see CreateTempFile) that an interruption removes from the moment it
/// exists. Drop `guard` only after the file is gone or renamed.
struct GuardedTempFile {
  std::string path;
  FilePtr file;
  TempHold hold;  ///< see TempFile
  std::unique_ptr<RemoveOnInterrupt> guard;
};

/// CreateTempFile with its RemoveOnInterrupt guard, made so that no interruption falls
/// between the two: the handler waits until a file being made is guarded, and a thread
/// making one holds those signals back meanwhile so the handler never waits on itself.
/// Once an interruption has begun no file is made. Errors: the system's message,
/// "interrupted", or "cannot register %q for removal on interruption: out of memory" (the
/// file is then removed again).
Result<GuardedTempFile> CreateGuardedTempFile(const std::string& dir, std::string_view prefix,
                                              std::string_view suffix, TempKind kind);

/// Names the output whose arrival in place completes the run (the joined file, the
/// report). From the moment it is in place an interruption no longer ends the process: the
/// run finishes as a success, and files still guarded are removed by their owners as on
/// any ordinary way out. Set before that output is written.
void SetFinalOutput(const std::string& path);

/// Whether `path` is the output SetFinalOutput named (the same text).
bool IsFinalOutput(const std::string& path);

/// Runs `putInPlace`, the step that puts the final output in place (its rename, or nothing
/// for a device already written), so that an interruption either comes before the step
/// and ends the process as usual, or after the step succeeded and ends nothing. Error:
/// "interrupted" when an interruption has begun (the step is then not run).
Result<void> CompleteRun(const std::function<Result<void>()>& putInPlace);

}  // namespace base
