#include "base/file.h"

#include <cerrno>
#include <cstdlib>
#include <random>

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

Result<FilePtr> OpenFile(const std::string& path, const char* mode) {
  errno = 0;
#ifdef _WIN32
  std::FILE* f = _wfopen(Widen(path).c_str(), Widen(mode).c_str());
#else
  std::FILE* f = std::fopen(path.c_str(), mode);
#endif
  if (f == nullptr) return std::unexpected(SystemError(errno != 0 ? errno : EIO));
  return FilePtr(f);
}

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

Result<TempFile> CreateTempFile(const std::string& dir, std::string_view prefix,
                                std::string_view suffix) {
  std::random_device random;
  std::string base = dir;
#ifdef _WIN32
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
#else
  if (!base.empty() && base.back() != '/') base += '/';
#endif
  int err = EEXIST;
  for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
    std::string path = base;
    path.append(prefix).append(std::to_string(random())).append(suffix);
#ifdef _WIN32
    int fd = _wopen(Widen(path).c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY,
                    _S_IREAD | _S_IWRITE);
#else
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
      err = errno;
      continue;
    }
#ifdef _WIN32
    std::FILE* f = _fdopen(fd, "w+b");
#else
    std::FILE* f = ::fdopen(fd, "w+b");
#endif
    if (f == nullptr) {
      err = errno;
#ifdef _WIN32
      _close(fd);
      _wremove(Widen(path).c_str());
#else
      ::close(fd);
      ::unlink(path.c_str());
#endif
      break;
    }
    return TempFile{std::move(path), FilePtr(f)};
  }
  return std::unexpected(SystemError(err));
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

Result<void> RenameReplacing(const std::string& from, const std::string& to) {
#ifdef _WIN32
  if (MoveFileExW(Widen(from).c_str(), Widen(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  // The C library's wording, like every other file message of the program.
  DWORD code = GetLastError();
  int err = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? ENOENT
            : code == ERROR_ACCESS_DENIED                                 ? EACCES
                                                                          : EIO;
  return std::unexpected(SystemError(err));
#else
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(SystemError(errno));
  return {};
#endif
}

Result<void> RemoveFile(const std::string& path) {
#ifdef _WIN32
  if (_wremove(Widen(path).c_str()) != 0) return std::unexpected(SystemError(errno));
#else
  if (std::remove(path.c_str()) != 0) return std::unexpected(SystemError(errno));
#endif
  return {};
}

Result<FilePtr> OpenRegularFile(const std::string& path) {
#ifdef _WIN32
  struct _stat64 st;
  if (_wstat64(Widen(path).c_str(), &st) == 0 && (st.st_mode & _S_IFMT) != _S_IFREG) {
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
