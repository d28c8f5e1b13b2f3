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

/// What a temporary file is for. On Windows this decides how the file is made so that the
/// system removes it when the process ends without doing so itself (End task and
/// TerminateProcess included, which no handler sees); elsewhere both kinds are plain files
/// that their owner removes (and the interrupt handler, for the signals it catches).
enum class TempKind {
  /// An output written under a temporary name and renamed into place when complete. On
  /// Windows it is marked for deletion from the start, so no other open of it succeeds;
  /// TempHold::KeepAs clears the mark and renames it through the same handle.
  kOutput,
  /// Scratch data the process reads back by name (the split's merged input). On Windows it
  /// is removed when its TempHold and every other handle to it are closed; it may be
  /// opened meanwhile by OpenFile, whose sharing allows this.
  kScratch,
};

/// On Windows, a handle that keeps a temporary file of CreateTempFile alive and has the
/// system remove the file once it is closed (with the file's last other handle), unless
/// KeepAs put the file in place first. Elsewhere it holds nothing: it is false, and the
/// owner goes on by the file's name. Owned by one thread at a time; Sync may run on
/// another while the owner waits for it.
class TempHold {
 public:
  TempHold() = default;
  ~TempHold();
  TempHold(TempHold&& other) noexcept;
  TempHold& operator=(TempHold&& other) noexcept;

  /// Whether it holds a file.
  explicit operator bool() const { return handle_ != nullptr; }

  /// Asks the system to put the file's data on stable storage. Error text: the system's
  /// message.
  Result<void> Sync() const;

  /// Clears the deletion mark and renames the file over `to` (replacing a file there)
  /// through this handle, then closes it: the file stays. On failure the file is marked
  /// again and still held, to be removed by Close. Error text: the system's message.
  Result<void> KeepAs(const std::string& to);

  /// Lets go of the file; one that KeepAs did not put in place is removed by the system.
  void Close();

#ifdef _WIN32
  /// Takes `handle` (a HANDLE that may delete the file); `path` is removed by name should
  /// marking the file again after a failed KeepAs fail.
  TempHold(void* handle, std::string path);
#endif

 private:
  void* handle_ = nullptr;  ///< a HANDLE on Windows
  std::string path_;
  bool removeByName_ = false;  ///< the mark could not be set again: Close removes the file
};

/// A file created for this process alone, open for reading and writing.
struct TempFile {
  std::string path;
  FilePtr file;
  /// On Windows the file's own removal by the system (see TempHold); empty elsewhere.
  /// Closing `file` leaves the file to it.
  TempHold hold;
};

/// Creates `dir`/`prefix` + random part + `suffix` for the use `kind`, never opening a file
/// that exists already. Error text: the system's message.
Result<TempFile> CreateTempFile(const std::string& dir, std::string_view prefix,
                                std::string_view suffix, TempKind kind);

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
