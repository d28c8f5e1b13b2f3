#include "base/file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "base/utf16.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace base {

#ifdef _WIN32
// A C stream over a handle that CreateFileW opened; the handle is closed on failure.
static Result<FilePtr> streamOver(HANDLE h, int flags, const char* mode) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    int err = errno;
    CloseHandle(h);
    return std::unexpected(SystemError(err));
  }
  std::FILE* f = _fdopen(fd, mode);
  if (f == nullptr) {
    int err = errno;
    _close(fd);
    return std::unexpected(SystemError(err));
  }
  return FilePtr(f);
}

Result<FilePtr> OpenFile(const std::string& path, const char* mode) {
  // CreateFileW, not _wfopen: the C library folds the system's reasons into a few errno
  // values, so a file that another program holds open (a report shown in Excel) would
  // read "permission denied". Others may read and write, as with the C library.
  const std::string_view m(mode);
  const bool update = m.find('+') != std::string_view::npos;
  DWORD access = 0;
  DWORD disposition = 0;
  int flags = 0;
  switch (m.empty() ? '\0' : m[0]) {
    case 'r':
      access = GENERIC_READ | (update ? GENERIC_WRITE : 0);
      disposition = OPEN_EXISTING;
      flags = update ? _O_RDWR : _O_RDONLY;
      break;
    case 'w':
      access = GENERIC_WRITE | (update ? GENERIC_READ : 0);
      disposition = CREATE_ALWAYS;
      flags = update ? _O_RDWR : _O_WRONLY;
      break;
    case 'a':
      access = GENERIC_WRITE | (update ? GENERIC_READ : 0);
      disposition = OPEN_ALWAYS;
      flags = (update ? _O_RDWR : _O_WRONLY) | _O_APPEND;
      break;
    default:
      return std::unexpected(SystemError(EINVAL));
  }
  // Sharing deletion as well lets this open a scratch file that its TempHold holds with
  // delete access (the split's merged input), and lets others rename or remove a file
  // while it is read, as on other systems.
  HANDLE h = CreateFileW(SystemPath(path).c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(WindowsError(GetLastError()));
  return streamOver(h, flags, mode);
}
#else
Result<FilePtr> OpenFile(const std::string& path, const char* mode) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (f == nullptr) return std::unexpected(SystemError(errno != 0 ? errno : EIO));
  return FilePtr(f);
}
#endif

std::string TempDirectory() {
#ifdef _WIN32
  wchar_t buf[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buf);
  if (n == 0 || n > MAX_PATH + 1) return ".";
  std::string dir = Narrow(std::wstring_view(buf, n));
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
#else
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
#endif
}

#ifdef _WIN32
namespace {

// Sets or clears the file's deletion mark: a marked file goes when its last handle closes,
// and no new open of it succeeds meanwhile.
bool markForDeletion(HANDLE h, bool remove) {
  FILE_DISPOSITION_INFO info{};
  info.DeleteFile = remove ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &info, sizeof info) != 0;
}

}  // namespace

TempHold::TempHold(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

Result<void> TempHold::Sync() const {
  if (handle_ == nullptr) return {};
  if (!FlushFileBuffers(static_cast<HANDLE>(handle_))) {
    return std::unexpected(WindowsError(GetLastError()));
  }
  return {};
}

Result<void> TempHold::KeepAs(const std::string& to) {
  if (handle_ == nullptr) return std::unexpected(WindowsError(ERROR_INVALID_HANDLE));
  HANDLE h = static_cast<HANDLE>(handle_);
  if (!markForDeletion(h, false)) return std::unexpected(WindowsError(GetLastError()));
  // The system takes the new name as a path of the caller's kind (relative, drive or
  // extended form) and turns it into its own.
  const std::wstring target = SystemPath(to);
  const size_t bytes = sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(bytes, 0);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, target.data(), target.size() * sizeof(wchar_t));
  if (!SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(bytes))) {
    const DWORD code = GetLastError();
    // Between the two calls an End task would leave the file; marked again, it goes.
    if (!markForDeletion(h, true)) removeByName_ = true;
    return std::unexpected(WindowsError(code));
  }
  CloseHandle(h);
  handle_ = nullptr;
  return {};
}

void TempHold::Close() {
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
  handle_ = nullptr;
  if (removeByName_) DeleteFileW(SystemPath(path_).c_str());
  removeByName_ = false;
}
#else
Result<void> TempHold::Sync() const { return {}; }
Result<void> TempHold::KeepAs(const std::string&) { return std::unexpected(SystemError(EBADF)); }
void TempHold::Close() {}
#endif

TempHold::~TempHold() { Close(); }
TempHold::TempHold(TempHold&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      removeByName_(std::exchange(other.removeByName_, false)) {}
TempHold& TempHold::operator=(TempHold&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    removeByName_ = std::exchange(other.removeByName_, false);
  }
  return *this;
}

Result<TempFile> CreateTempFile(const std::string& dir, std::string_view prefix,
                                std::string_view suffix, [[maybe_unused]] TempKind kind) {
  std::random_device random;
  std::string base = dir;
#ifdef _WIN32
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
#else
  if (!base.empty() && base.back() != '/') base += '/';
#endif
#ifdef _WIN32
  DWORD code = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && code == ERROR_FILE_EXISTS; ++attempt) {
    std::string path = base;
    path.append(prefix).append(std::to_string(random())).append(suffix);
    const std::wstring name = SystemPath(path);
    // CREATE_NEW never opens a file that is there already. Scratch data goes with its last
    // handle (and may stay in the cache); an output is marked for deletion at once, which
    // leaves no moment worth naming in which an End task would leave it behind.
    const DWORD attributes = kind == TempKind::kScratch
                                 ? FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE
                                 : FILE_ATTRIBUTE_NORMAL;
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      code = GetLastError();
      continue;
    }
    HANDLE held = nullptr;
    if ((kind == TempKind::kOutput && !markForDeletion(h, true)) ||
        !DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &held, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      code = GetLastError();
      CloseHandle(h);
      DeleteFileW(name.c_str());
      return std::unexpected(WindowsError(code));
    }
    // The stream's handle and the hold are one open file: closing the stream leaves the
    // file to the hold.
    TempHold hold(held, path);
    auto file = streamOver(h, _O_RDWR, "w+b");
    if (!file) return std::unexpected(file.error());  // the hold removes the file
    return TempFile{std::move(path), std::move(*file), std::move(hold)};
  }
  return std::unexpected(WindowsError(code));
#else
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    std::string path = base;
    path.append(prefix).append(std::to_string(random())).append(suffix);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      err = errno;
      continue;
    }
    std::FILE* f = ::fdopen(fd, "w+b");
    if (f == nullptr) {
      err = errno;
      ::close(fd);
      ::unlink(path.c_str());
      break;
    }
    return TempFile{std::move(path), FilePtr(f), TempHold()};
  }
  return std::unexpected(SystemError(err));
#endif
}

Result<void> SyncFile(std::FILE* file) {
  if (std::fflush(file) != 0) return std::unexpected(SystemError(errno));
#ifdef _WIN32
  if (_commit(_fileno(file)) != 0) return std::unexpected(SystemError(errno));
#else
  if (::fsync(::fileno(file)) != 0) return std::unexpected(SystemError(errno));
#endif
  return {};
}

Result<void> SyncPath(const std::string& path) {
#ifdef _WIN32
  // FlushFileBuffers needs write access.
  auto file = OpenFile(path, "r+b");
#else
  auto file = OpenFile(path, "rb");
#endif
  if (!file) return std::unexpected(std::move(file.error()));
#ifdef _WIN32
  if (_commit(_fileno(file->get())) != 0) return std::unexpected(SystemError(errno));
#else
  if (::fsync(::fileno(file->get())) != 0) return std::unexpected(SystemError(errno));
#endif
  return {};
}

Result<void> SyncFolder([[maybe_unused]] const std::string& path) {
#ifdef _WIN32
  return {};
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    // A folder one may write into but not list (a drop box) cannot be flushed by us.
    if (errno == EACCES || errno == EPERM) return {};
    return std::unexpected(SystemError(errno));
  }
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  // A file system that has nothing to flush for a folder says so.
  if (err == EINVAL || err == ENOTSUP) err = 0;
  if (err != 0) return std::unexpected(SystemError(err));
  return {};
#endif
}

#ifdef __linux__
// The descriptor written, how far it is written and how far writeback was started.
namespace {

// Writeback starts every this many bytes: large enough that the system writes in big
// pieces, small enough that little is left for the final flush.
constexpr off64_t kWritebackStep = 8 << 20;

// The stream's buffer. Each write call costs the file system more than copying the data
// (on ext4 it may wait for a journal commit that another file's flush started), so the
// calls are few: a typical split output is one to three of them.
constexpr size_t kStreamBuffer = 256 << 10;

}  // namespace

struct WritebackStream::State {
  int fd = -1;
  off64_t written = 0;
  off64_t started = 0;
  int error = 0;  ///< the first failed write's errno: the stream keeps only that one failed
  /// Given to the stream: the C library takes a size only together with a buffer, and
  /// left to itself gives a stream of this kind 8 KB.
  std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kStreamBuffer);
};

namespace {

ssize_t writebackWrite(void* cookie, const char* data, size_t size) {
  auto* st = static_cast<WritebackStream::State*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(st->fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (st->error == 0) st->error = errno;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  st->written += static_cast<off64_t>(done);
  if (st->written - st->started >= kWritebackStep) {
    // Only a hint: a failure here shows again in the final flush.
    (void)::sync_file_range(st->fd, st->started, st->written - st->started,
                            SYNC_FILE_RANGE_WRITE);
    st->started = st->written;
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

WritebackStream::WritebackStream(std::FILE* file) : file_(file), stream_(file) {
  auto st = std::make_unique<State>();
  st->fd = ::fileno(file);
  const off64_t at = ::lseek64(st->fd, 0, SEEK_CUR);
  if (st->fd < 0 || at < 0) return;
  st->written = st->started = at;
  cookie_io_functions_t io{};
  io.write = writebackWrite;
  std::FILE* stream = ::fopencookie(st.get(), "w", io);
  if (stream == nullptr) return;  // written through `file` alone
  std::setvbuf(stream, st->buffer.get(), _IOFBF, kStreamBuffer);
  stream_ = stream;
  state_ = std::move(st);
}

WritebackStream::~WritebackStream() {
  if (stream_ != file_) std::fclose(stream_);
}

int WritebackStream::FirstError() const { return state_ ? state_->error : 0; }

Result<void> WritebackStream::Flush() {
  errno = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
    const int err = state_ && state_->error != 0 ? state_->error : errno;
    return std::unexpected(SystemError(err != 0 ? err : EIO));
  }
  // The tail too, so a file finished later (with others) is on its way meanwhile.
  if (state_ && state_->written > state_->started) {
    (void)::sync_file_range(state_->fd, state_->started, state_->written - state_->started,
                            SYNC_FILE_RANGE_WRITE);
    state_->started = state_->written;
  }
  return {};
}
#else
struct WritebackStream::State {};
WritebackStream::WritebackStream(std::FILE* file) : file_(file), stream_(file) {}
WritebackStream::~WritebackStream() = default;
int WritebackStream::FirstError() const { return 0; }
Result<void> WritebackStream::Flush() {
  errno = 0;
  if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) {
    return std::unexpected(SystemError(errno != 0 ? errno : EIO));
  }
  return {};
}
#endif

Result<void> RenameReplacing(const std::string& from, const std::string& to) {
#ifdef _WIN32
  if (MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  return std::unexpected(WindowsError(GetLastError()));
#else
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(SystemError(errno));
  return {};
#endif
}

Result<void> RemoveFile(const std::string& path) {
#ifdef _WIN32
  if (!DeleteFileW(SystemPath(path).c_str())) return std::unexpected(WindowsError(GetLastError()));
#else
  if (std::remove(path.c_str()) != 0) return std::unexpected(SystemError(errno));
#endif
  return {};
}

Result<FilePtr> OpenRegularFile(const std::string& path) {
#ifdef _WIN32
  struct _stat64 st;
  if (_wstat64(SystemPath(path).c_str(), &st) == 0 && (st.st_mode & _S_IFMT) != _S_IFREG) {
    return Fail("not a regular file");
  }
  auto file = OpenFile(path, "rb");
  if (!file) return file;
  // The name may have changed hands between the two calls; the handle decides.
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file->get())))) !=
      FILE_TYPE_DISK) {
    return Fail("not a regular file");
  }
  return file;
#else
  // Without O_NONBLOCK, opening a pipe would wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(SystemError(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(SystemError(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fail("not a regular file");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(SystemError(err));
  }
  return FilePtr(f);
#endif
}

}  // namespace base
