#pragma once

#include <string>

namespace base {

/// Removes a file when the process is interrupted (SIGINT, SIGTERM; on Windows Ctrl+C,
/// Ctrl+Break and closing the console) while the guard lives; the interrupted process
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

}  // namespace base
