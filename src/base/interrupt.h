#pragma once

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

 private:
  int slot_ = -1;
};

/// A temporary file (see CreateTempFile) that an interruption removes from the moment it
/// exists. Drop `guard` only after the file is gone or renamed.
struct GuardedTempFile {
  std::string path;
  FilePtr file;
  std::unique_ptr<RemoveOnInterrupt> guard;
};

/// CreateTempFile with its RemoveOnInterrupt guard, made so that no interruption falls
/// between the two: the handler waits until a file being made is guarded, and a thread
/// making one holds those signals back meanwhile so the handler never waits on itself.
/// Once an interruption has begun no file is made. Errors: the system's message, or
/// "interrupted".
Result<GuardedTempFile> CreateGuardedTempFile(const std::string& dir, std::string_view prefix,
                                              std::string_view suffix);

}  // namespace base
