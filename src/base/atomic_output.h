#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "base/file.h"
#include "base/result.h"

namespace base {

/// Writes the file `path` so that it appears under that name only when complete: `write`
/// fills a temporary file in the same folder (so the rename never crosses volumes), which
/// is flushed to stable storage and renamed over `path`, the folder then flushed as well
/// so that the rename too survives a power cut. The temporary name is shortened
/// where needed, so that every name the file system takes for `path` can be written; a
/// longer name is refused before anything is written ("create \"x.pdf\": file name too
/// long"). On any failure the temporary file is removed and an existing `path` is left as
/// it was. A `path` that exists and is not a regular file (a device such as /dev/null, a
/// pipe) is opened and written directly. A `path` that is a symbolic link stays one: the
/// file behind it is replaced, the temporary file made beside that file.
/// While the temporary file exists, an interruption (SIGINT/SIGTERM/SIGHUP, Ctrl+C)
/// removes it. `write` reports a failed write of the file as the system's message alone
/// (a write that fails sets the stream's error flag, which is how such a failure is told
/// from others); a write error it does not see (one the C library's buffer swallowed) is
/// found all the same. Errors name `path` as given: "create \"out/x.pdf\": no such file
/// or directory", "write \"x.pdf\": no space left on device", "rename \"x.pdf\": ...",
/// "open \"/dev/full\": ..." for a device; any other error of `write` comes back unchanged.
/// On Windows, refuses a `path` that another program holds open without sharing it (Excel
/// the report it shows), before anything is written: "open \"x.csv\": ... being used by
/// another process". Elsewhere, and for a file not held, it does nothing. Not for a PDF that
/// replaces one of the run's own inputs, which the program itself holds open.
Result<void> RefuseIfHeldByAnother(const std::string& path);

Result<void> WriteAtomically(const std::string& path,
                             const std::function<Result<void>(std::FILE*)>& write);

class RemoveOnInterrupt;

/// A file WriteUnfinished wrote and closed under a temporary name beside its final path,
/// still to be flushed to stable storage and renamed into place: the slow part of
/// WriteAtomically, which a writer with more files to make can do for several files
/// together (the system then serves their flushes together). It holds no open C stream,
/// so any number may wait (on Windows a bare handle, by which the system removes the file
/// should the process end before Finish, End task included). Finish does it; a file
/// dropped unfinished is removed. Owned by one thread at a time.
class UnfinishedFile {
 public:
  UnfinishedFile();
  ~UnfinishedFile();
  UnfinishedFile(UnfinishedFile&&) noexcept;
  UnfinishedFile& operator=(UnfinishedFile&&) noexcept;

  /// Whether Finish puts the rename itself on stable storage.
  enum class Rename {
    kDurable,    ///< the folder is flushed after the rename
    kLeftToCaller,  ///< the caller flushes Folder() (base::SyncFolder), once for all the
                    ///< files it finished there
  };

  /// Flushes the file to stable storage and renames it over its final path; on failure
  /// the temporary file is removed and the final path left as it was. Then, as `rename`
  /// asks, flushes the folder; when that fails the file is in place all the same and the
  /// error reads "sync folder of \"x.pdf\": ...". Does nothing for a device or pipe,
  /// which WriteUnfinished wrote directly, and on a second call.
  Result<void> Finish(Rename rename = Rename::kDurable);

  /// The folder the file is renamed into (beside the file behind a link); empty for a
  /// device or pipe written directly.
  std::string Folder() const;

  /// Only the flush of Finish (the slow part, which waits for the disk), so that it may run
  /// on another thread while the owner waits for it; Finish then only renames. On failure
  /// nothing changes and Finish flushes again.
  Result<void> Sync();

 private:
  friend Result<UnfinishedFile> WriteUnfinished(
      const std::string& path, const std::function<Result<void>(std::FILE*)>& write);
  void drop();

  std::string path_;      ///< as the caller named it, for errors
  std::string target_;    ///< the file replaced: `path_`, or the file behind a link
  std::string tempPath_;  ///< empty when there is nothing to finish
  bool synced_ = false;
  TempHold hold_;  ///< Windows: the file is flushed, kept and renamed through it
  std::unique_ptr<RemoveOnInterrupt> guard_;
};

/// WriteAtomically up to the flush: `write` fills the temporary file, whose data is handed
/// to the system (which starts writing it back) before the file is closed;
/// UnfinishedFile::Finish completes it. A device or pipe is written and
/// closed here. Errors as for WriteAtomically.
Result<UnfinishedFile> WriteUnfinished(const std::string& path,
                                       const std::function<Result<void>(std::FILE*)>& write);

}  // namespace base
