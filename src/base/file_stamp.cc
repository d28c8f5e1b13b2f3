/*
 * Detects inputs that change during a run by comparing stamps of device, inode, size and
 * modification time. A stamp comes from an open stream or from a path, and both pass through the
 * same conversion, so the two kinds can be compared. CheckUnchanged covers one open file;
 * StampInputs and CheckInputsUnchanged bracket the work on a list of paths.
 */
#include "base/file_stamp.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "base/utf16.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/text.h"

namespace base {
namespace {

#ifdef _WIN32
Result<FileStamp> stampOfHandle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return std::unexpected(WindowsError(GetLastError()));
  FileStamp s;
  s.Device = info.dwVolumeSerialNumber;
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined;
  // halves 1 and 5 give 4294967301.
  s.Inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  s.Size = (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // 100-nanosecond intervals; only compared, so the epoch does not matter.
  s.ModifiedNs = ((static_cast<int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                  info.ftLastWriteTime.dwLowDateTime) * 100;
  return s;
}
#else
FileStamp stampOfStat(const struct stat& st) {
  FileStamp s;
  s.Device = static_cast<uint64_t>(st.st_dev);
  s.Inode = static_cast<uint64_t>(st.st_ino);
  s.Size = static_cast<int64_t>(st.st_size);
  s.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return s;
}
#endif

}  // namespace

Result<FileStamp> StampOf(std::FILE* file) {
#ifdef _WIN32
  return stampOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
#else
  struct stat st;
  if (::fstat(fileno(file), &st) != 0) return std::unexpected(SystemError(errno));
  return stampOfStat(st);
#endif
}

Result<FileStamp> StampOfPath(const std::string& path) {
#ifdef _WIN32
  // Backup semantics lets a folder be opened too.
  HANDLE h = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(WindowsError(GetLastError()));
  auto stamp = stampOfHandle(h);
  CloseHandle(h);
  return stamp;
#else
  struct stat st;
  // Follows symbolic links, so the stamp matches that of a stream opened through the link.
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(SystemError(errno));
  return stampOfStat(st);
#endif
}

Error InputChangedError(const std::string& path) {
  return MakeError("input " + Quote(path) + " changed while it was read");
}

Result<void> CheckUnchanged(const std::string& path, std::FILE* file, const FileStamp& opened) {
  auto now = StampOf(file);
  // A stamp that cannot be taken counts as a change.
  if (!now || *now != opened) return std::unexpected(InputChangedError(path));
  // Replaced under its name: the open file is the old one, but whoever opens the path
  // next reads another.
  auto named = StampOfPath(path);
  // Identity is enough here, since the stream check covered size and time. If inode 10 is replaced
  // by 11, the stream still reports 10 but the path reports 11.
  if (!named || named->Device != opened.Device || named->Inode != opened.Inode) {
    return std::unexpected(InputChangedError(path));
  }
  return {};
}

InputStamps StampInputs(const std::vector<std::string>& paths) {
  InputStamps out;
  out.Paths = paths;
  for (const std::string& path : paths) {
    auto stamp = StampOfPath(path);
    // The blank stamp keeps the three vectors aligned by index.
    out.Stamps.push_back(stamp ? *stamp : FileStamp{});
    out.Stamped.push_back(stamp.has_value());
  }
  return out;
}

Result<void> CheckInputsUnchanged(const InputStamps& stamps) {
  for (size_t i = 0; i < stamps.Paths.size(); ++i) {
    // Without a first stamp there is nothing to compare, so this path is passed over.
    if (!stamps.Stamped[i]) continue;
    auto now = StampOfPath(stamps.Paths[i]);
    if (!now || *now != stamps.Stamps[i]) return std::unexpected(InputChangedError(stamps.Paths[i]));
  }
  return {};
}

}  // namespace base
