#include "base/atomic_output.h"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>

#include "base/file.h"
#include "base/fs.h"
#include "base/interrupt.h"
#include "base/path.h"
#include "base/text.h"

#ifdef _WIN32
#include <windows.h>

#include "base/utf16.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace base {
namespace {

// Whether `path` names something that exists and is not a regular file on a disk: a
// device or a pipe, which is written in place because it cannot be replaced by a rename.
// A path that cannot be looked at counts as a regular file, so the temporary file and
// the rename report what is wrong with it.
bool isSpecialFile(const std::string& path) {
#ifdef _WIN32
  HANDLE h = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // NUL and CON report as character devices, named pipes as pipes.
  const DWORD type = GetFileType(h);
  BY_HANDLE_FILE_INFORMATION info;
  const bool isDir = GetFileInformationByHandle(h, &info) &&
                     (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(h);
  return type != FILE_TYPE_DISK || isDir;
#else
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  return !S_ISREG(st.st_mode);
#endif
}

#ifdef _WIN32
// A file another program holds open without letting it go (Excel the report it shows, a
// reader the PDF) cannot be replaced. Asked before anything is written, so that the error
// comes at once and in the system's words ("... being used by another process").
Result<void> checkNotHeld(const std::string& target) {
  HANDLE h = CreateFileW(SystemPath(target).c_str(), DELETE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return {};
  }
  const DWORD code = GetLastError();
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
    return std::unexpected(WindowsError(code));
  }
  return {};  // missing, or for the create and the rename to report
}
#endif

#ifndef _WIN32
// The permission bits a new file gets from open(..., 0666): read and write for everyone
// the process's mask allows. The mask can only be read by setting it, so that is done
// once, before any file of ours is made.
mode_t newFileMode() {
  static mode_t mode = [] {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

// The temporary file is made for this process alone (0600); the finished file gets the
// bits of the file it replaces, or those of a newly created file.
void setFinalMode(const std::string& target, std::FILE* temp) {
  struct stat st;
  mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode();
  (void)::fchmod(::fileno(temp), mode);
}
#endif

// The error of a failed write, flush or close of the output `path`, named as the user
// gave it.
Error writeError(const std::string& path, Error cause) { return Wrap("write " + Quote(path), std::move(cause)); }

Error lastSystemError() { return SystemError(errno != 0 ? errno : EIO); }

// File names are limited in length: to 255 UTF-16 units on Windows, and to the folder's
// own limit (255 bytes on the usual file systems) elsewhere. Lengths below are counted in
// those units.
#ifdef _WIN32
size_t longestName(const std::string&) { return 255; }
#else
size_t longestName(const std::string& dir) {
  const long max = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<size_t>(max) : 255;
}
#endif

// The length of the UTF-8 sequence that starts with `lead`; 1 for a byte that starts none.
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The longest start of `name` that takes at most `max` units, never cut inside a character.
std::string_view nameStart(std::string_view name, size_t max) {
  size_t units = 0;
  size_t end = 0;
  while (end < name.size()) {
    const size_t len = std::min(sequenceLength(static_cast<unsigned char>(name[end])), name.size() - end);
#ifdef _WIN32
    const size_t cost = len == 4 ? 2 : 1;  // a character beyond the first plane is two units
#else
    const size_t cost = len;
#endif
    if (units + cost > max) break;
    units += cost;
    end += len;
  }
  return name.substr(0, end);
}

// What a temporary name adds to the output's name: "." before it, then "." + the random
// part CreateTempFile adds (a 32-bit number: at most 10 digits) + ".tmp".
constexpr size_t kTempNameExtra = 1 + 1 + 10 + 4;

// The start of the temporary name for the output `path`, to be made in `dir` beside the
// file `name` it replaces: "." + `name` + ".", shortened so that the whole temporary name
// fits wherever `name` fits. A name beyond the limit is refused here, before anything is
// written.
Result<std::string> tempPrefix(const std::string& path, std::string_view name, const std::string& dir) {
  const size_t max = longestName(dir);
  if (nameStart(name, max).size() < name.size()) {
#ifdef _WIN32
    return std::unexpected(Wrap("create " + Quote(path), WindowsError(ERROR_FILENAME_EXCED_RANGE)));
#else
    return std::unexpected(Wrap("create " + Quote(path), SystemError(ENAMETOOLONG)));
#endif
  }
  const size_t room = max > kTempNameExtra ? max - kTempNameExtra : 0;
  return "." + std::string(nameStart(name, room)) + ".";
}

// Runs `write` into `file` and hands what it wrote to the system. A failure of the file
// itself names the output: either the stream has met a write error (a writer reports it,
// or the C library's buffer swallowed it: a failed flush drops the buffer and the next
// write succeeds), or the flush fails. Any other failure of `write` (bad input, text the
// code page lacks) comes back as it is.
Result<void> writeAndFlush(const std::string& path, std::FILE* file,
                           const std::function<Result<void>(std::FILE*)>& write) {
  Result<void> written = write(file);
  const bool streamFailed = std::ferror(file) != 0;
  if (!written) {
    if (streamFailed) return std::unexpected(writeError(path, std::move(written.error())));
    return written;
  }
  errno = 0;
  if (std::fflush(file) != 0) return std::unexpected(writeError(path, lastSystemError()));
  // The C library keeps no reason for an error it swallowed.
  if (streamFailed) return std::unexpected(writeError(path, SystemError(EIO)));
  return {};
}

// Closes `file`; a failed close (data the system could not store) names the output.
Result<void> closeOutput(const std::string& path, FilePtr file) {
  errno = 0;
  if (std::fclose(file.release()) != 0) return std::unexpected(writeError(path, lastSystemError()));
  return {};
}

}  // namespace

UnfinishedFile::UnfinishedFile() = default;
UnfinishedFile::~UnfinishedFile() { drop(); }
UnfinishedFile::UnfinishedFile(UnfinishedFile&& other) noexcept
    : path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      tempPath_(std::exchange(other.tempPath_, {})),
      synced_(other.synced_),
      hold_(std::move(other.hold_)),
      guard_(std::move(other.guard_)) {}
UnfinishedFile& UnfinishedFile::operator=(UnfinishedFile&& other) noexcept {
  if (this != &other) {
    drop();
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    tempPath_ = std::exchange(other.tempPath_, {});
    synced_ = other.synced_;
    hold_ = std::move(other.hold_);
    guard_ = std::move(other.guard_);
  }
  return *this;
}

// A held file goes when its hold lets go of it; elsewhere it is removed by name.
void UnfinishedFile::drop() {
  if (tempPath_.empty()) return;
  if (hold_) {
    hold_.Close();
  } else {
    (void)RemoveFile(tempPath_);
  }
  tempPath_.clear();
  guard_.reset();
}

Result<void> UnfinishedFile::Sync() {
  if (tempPath_.empty() || synced_) return {};
  Result<void> done = hold_ ? hold_.Sync() : SyncPath(tempPath_);
  synced_ = done.has_value();
  if (!done) return std::unexpected(writeError(path_, std::move(done.error())));
  return done;
}

Result<void> UnfinishedFile::Finish(Rename rename) {
  if (tempPath_.empty()) return {};
  Result<void> done = Sync();
  if (done) {
    auto put = [&] { return hold_ ? hold_.KeepAs(target_) : RenameReplacing(tempPath_, target_); };
    if (auto renamed = IsFinalOutput(path_) ? CompleteRun(put) : put(); !renamed) {
      done = std::unexpected(Wrap("rename " + Quote(path_), std::move(renamed.error())));
    }
  }
  if (!done) {
    if (hold_) {
      hold_.Close();
    } else {
      (void)RemoveFile(tempPath_);
    }
  }
  tempPath_.clear();
  guard_.reset();
  if (done && rename == Rename::kDurable) {
    if (auto synced = SyncFolder(Folder()); !synced) {
      done = std::unexpected(Wrap("sync folder of " + Quote(path_), std::move(synced.error())));
    }
  }
  return done;
}

std::string UnfinishedFile::Folder() const { return target_.empty() ? std::string() : Dir(target_); }

Result<UnfinishedFile> WriteUnfinished(const std::string& path,
                                       const std::function<Result<void>(std::FILE*)>& write) {
  UnfinishedFile out;
  if (isSpecialFile(path)) {
    auto file = OpenFile(path, "wb");
    if (!file) return std::unexpected(Wrap("open " + Quote(path), std::move(file.error())));
    // A device has no stable storage to flush to; the flush and the close still report a
    // failed write.
    if (auto done = writeAndFlush(path, file->get(), write); !done) return std::unexpected(done.error());
    if (auto done = closeOutput(path, std::move(*file)); !done) return std::unexpected(done.error());
    if (IsFinalOutput(path)) (void)CompleteRun([] { return Result<void>{}; });
    return out;
  }

  // A symbolic link stays as it is: the file behind it is replaced, from beside it.
  auto target = FollowLinks(path);
  if (!target) return std::unexpected(Wrap("create " + Quote(path), std::move(target.error())));
  const std::string dir = Dir(*target);
  auto prefix = tempPrefix(path, Label(*target), dir);
  if (!prefix) return std::unexpected(std::move(prefix.error()));
  auto temp = CreateGuardedTempFile(dir, *prefix, ".tmp", TempKind::kOutput);
  if (!temp) return std::unexpected(Wrap("create " + Quote(path), std::move(temp.error())));
  out.path_ = path;
  out.target_ = *target;
  out.tempPath_ = temp->path;
  out.hold_ = std::move(temp->hold);
  out.guard_ = std::move(temp->guard);
#ifndef _WIN32
  setFinalMode(*target, temp->file.get());
#endif
  // The data goes to the system now, so an error shows here and not only in Finish.
  Result<void> written;
  {
    WritebackStream stream(temp->file.get());
    written = writeAndFlush(path, stream.get(), write);
    if (!written && std::ferror(stream.get()) != 0 && stream.FirstError() != 0) {
      // The stream kept the reason the C library would have dropped.
      written = std::unexpected(writeError(path, SystemError(stream.FirstError())));
    }
    if (written) written = stream.Flush();
  }
  if (written) written = closeOutput(path, std::move(temp->file));
  if (!written) return std::unexpected(std::move(written.error()));  // `out` removes the file
  return out;
}

Result<void> RefuseIfHeldByAnother([[maybe_unused]] const std::string& path) {
#ifdef _WIN32
  auto target = FollowLinks(path);
  if (!target) return {};  // for the write to report
  if (auto free = checkNotHeld(*target); !free) {
    return std::unexpected(Wrap("open " + Quote(path), std::move(free.error())));
  }
#endif
  return {};
}

Result<void> WriteAtomically(const std::string& path,
                             const std::function<Result<void>(std::FILE*)>& write) {
  auto unfinished = WriteUnfinished(path, write);
  if (!unfinished) return std::unexpected(std::move(unfinished.error()));
  return unfinished->Finish();
}

}  // namespace base
