#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

/// An open C stream that is closed when the pointer goes away (a close error is not seen;
/// callers that must know whether buffered data reached the disk call std::fclose themselves
/// on release()).
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

/// Opens `path`, a UTF-8 file name, with the std::fopen `mode` ("rb", "wb", "w+b", ...).
/// The error text is the system's message alone, the caller adds its own context: the C
/// library's words on POSIX systems ("no such file or directory"), the Windows text for the
/// failing call on Windows (WindowsMessage), so that a file another program holds open
/// reads as such and not as a missing permission.
Result<FilePtr> OpenFile(const std::string& path, const char* mode);

/// Opens `path` for reading ("rb") only when it is a regular file: a device, a pipe or
/// a folder is refused with the error text "not a regular file" before anything is read
/// from it (opening a pipe does not wait for a writer).
Result<FilePtr> OpenRegularFile(const std::string& path);

// Writing a file so that it appears under its final name only when complete: create a
// temporary file beside it (or in TempDirectory()), write, SyncFile, then RenameReplacing.

/// The system's folder for temporary files: $TMPDIR or /tmp; on Windows GetTempPathW.
std::string TempDirectory();

/// A file created for this process alone, open for reading and writing.
struct TempFile {
  std::string path;
  FilePtr file;
};

/// Creates `dir`/`prefix` + random part + `suffix`, never opening a file that exists
/// already. Error text: the system's message.
Result<TempFile> CreateTempFile(const std::string& dir, std::string_view prefix,
                                std::string_view suffix);

/// Flushes the stream and asks the system to put the file's data on stable storage.
Result<void> SyncFile(std::FILE* file);

/// Opens the closed file `path` and asks the system to put its data on stable storage
/// (a file waiting to be renamed into place need not hold a handle meanwhile).
Result<void> SyncPath(const std::string& path);

/// Asks the system to put the entries of the folder `path` on stable storage, so that a
/// file renamed into it is found under its new name after a power cut, as its flushed data
/// is. Does nothing on Windows, whose renames are written through, on a file system that
/// cannot flush a folder, or for a folder this process may write into but not open.
/// Error text: the system's message.
Result<void> SyncFolder(const std::string& path);

/// A stream over `file` that starts the system's writeback every few megabytes while it is
/// written (Linux: sync_file_range), so the flush to stable storage at the end finds
/// little left to do and a big output does not wait for all of its data at once. Where the
/// system has no such call, it is `file` itself. `file` must not have been written to
/// through its own buffer; it stays open and owned by the caller.
class WritebackStream {
 public:
  explicit WritebackStream(std::FILE* file);
  ~WritebackStream();
  WritebackStream(const WritebackStream&) = delete;
  WritebackStream& operator=(const WritebackStream&) = delete;

  std::FILE* get() const { return stream_; }
  /// The errno of the first write that failed, or 0 (also where the stream is `file`).
  int FirstError() const;
  /// Hands the buffered data to the system; error text: the system's message.
  Result<void> Flush();

  struct State;

 private:
  std::FILE* file_;
  std::FILE* stream_;
  std::unique_ptr<State> state_;
};

/// Renames `from` to `to`, replacing an existing `to` (which a plain rename on Windows
/// refuses). Error text: the system's message.
Result<void> RenameReplacing(const std::string& from, const std::string& to);

/// Removes the file `path`. Error text: the system's message.
Result<void> RemoveFile(const std::string& path);

}  // namespace base
