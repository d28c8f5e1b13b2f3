#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/result.h"

namespace base {

/// What tells that a file changed while the program read it: which file it is, its size and
/// when it was last written. Two stamps of one unchanged file are equal; a file truncated,
/// written in place (also with the same length) or replaced by another under its name gives
/// another stamp. On Windows, where a file this program holds open can be neither replaced
/// nor deleted, the identity is the volume and file index of the open handle.
struct FileStamp {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;  ///< last modification, nanoseconds since the epoch
  bool operator==(const FileStamp&) const = default;
};

/// The stamp of the open file `file`. Error text: the system's message.
Result<FileStamp> StampOf(std::FILE* file);

/// The stamp of the file `path` names now (links followed). Error text: the system's message.
Result<FileStamp> StampOfPath(const std::string& path);

/// "input %q changed while it was read", with `path`.
Error InputChangedError(const std::string& path);

/// Whether the file opened as `file` under `path` is still the one stamped `opened`: the
/// open file has the same size and modification time, and `path` still names it. Error:
/// InputChangedError (also when the path is gone).
Result<void> CheckUnchanged(const std::string& path, std::FILE* file, const FileStamp& opened);

/// The stamps of the files `paths` name, taken when a run starts reading them, so that
/// CheckInputsUnchanged can tell at its end that every input it read stayed as it was.
/// A path that cannot be stamped keeps an empty stamp (its reading fails on its own).
struct InputStamps {
  std::vector<std::string> Paths;
  std::vector<FileStamp> Stamps;
  std::vector<bool> Stamped;
};
InputStamps StampInputs(const std::vector<std::string>& paths);

/// InputChangedError for the first input of `stamps` that is no longer as it was stamped.
Result<void> CheckInputsUnchanged(const InputStamps& stamps);

}  // namespace base
