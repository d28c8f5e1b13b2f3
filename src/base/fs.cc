/*
 * Answers what a path names, lists and walks folders, makes folders and writes raw text to the
 * standard streams, over either the Windows or the POSIX system calls. Each platform branch
 * supplies the same set of functions, and the code after the last branch (walking, comparing,
 * making parents) is built on them without knowing which one it got. Entry types come from the
 * entry itself, not from what a link points to, and the tree walk relies on this to stay out of
 * linked folders. Failures travel back as results holding the system's message, with the operation
 * and path put in front where folders are listed or made. The one piece of shared state is a flag
 * recording that text was handed to a standard stream.
 */
#include "base/fs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

#include "base/path.h"
#include "base/utf16.h"
#include "base/text.h"

namespace base {
namespace {

// Goes from false to true and is never cleared. Relaxed order is enough because no other data is
// published through it.
std::atomic<bool> wroteText{false};

// Puts the operation and the quoted path in front of `cause`, so a caller passes the bare system
// error and must not have wrapped it already.
std::unexpected<Error> failOn(std::string_view op, const std::string& path, Error cause) {
  std::string context(op);
  context.append(" ").append(Quote(path));
  return std::unexpected(Wrap(context, std::move(cause)));
}

// std::string compares its characters as unsigned bytes, so the order does not depend on the
// locale or on the order the system lists entries in.
void sortByName(std::vector<DirEntry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
}

#ifdef _WIN32

// The reparse bit is tested first because a link to a folder carries the directory bit too; in the
// other order walkDir would descend into it. With `followed` set, the attributes are those of the
// file behind the link, so the bit is ignored.
FileType typeOf(DWORD attributes, bool followed) {
  if (!followed && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileType::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileType::kDirectory;
  return FileType::kRegular;
}

// The flag is set before the handle is looked up, so it records text that was given even when
// there is no stream to take it.
void writeAll(DWORD which, std::string_view text) {
  if (!text.empty()) wroteText.store(true, std::memory_order_relaxed);
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  // A console shows UTF-8 bytes as mojibake: it gets the text in UTF-16. Pipes and files
  // get the UTF-8 bytes unchanged.
  DWORD mode = 0;
  // GetConsoleMode succeeds for console handles alone, which makes it the test for telling a
  // console from a pipe or a file.
  if (GetConsoleMode(h, &mode)) {
    std::wstring wide = Widen(text);
    std::wstring_view rest(wide);
    while (!rest.empty()) {
      DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 1u << 15));
      DWORD written = 0;
      // A call that succeeds but takes nothing must end the loop too, or `rest` would never
      // shrink.
      if (!WriteConsoleW(h, rest.data(), chunk, &written, nullptr) || written == 0) return;
      rest.remove_prefix(written);
    }
    return;
  }
  while (!text.empty()) {
    // WriteFile counts in 32 bits; without the cap, the cast would cut off the high bits of a
    // larger size.
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

#else

FileType typeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::kRegular;
  if (S_ISDIR(mode)) return FileType::kDirectory;
  if (S_ISLNK(mode)) return FileType::kLink;
  return FileType::kOther;
}

// Loops because write may take part of the text. A call interrupted by a signal is tried again;
// after another error the rest of the text is dropped.
void writeAll(int fd, std::string_view text) {
  if (!text.empty()) wroteText.store(true, std::memory_order_relaxed);
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

#endif

// ReadDir has closed its folder before the first visit, so deep trees do not hold one open handle
// per level. A link has type kLink and is visited but not entered, so a link back to a parent
// cannot make the walk endless.
Result<void> walkDir(const std::string& dir, const std::function<void(const WalkEntry&)>& visit) {
  auto entries = ReadDir(dir);
  if (!entries) return std::unexpected(entries.error());
  for (const DirEntry& e : *entries) {
    WalkEntry entry{Join(dir, e.name), e.type};
    visit(entry);
    if (e.type == FileType::kDirectory) {
      if (auto r = walkDir(entry.path, visit); !r) return r;
    }
  }
  return {};
}

}  // namespace

#ifdef _WIN32

Result<FileStatus> Stat(const std::string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder. Sharing everything keeps
  // this short-lived handle from blocking other programs' reads, writes or deletes.
  HANDLE h = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::unexpected(WindowsError(GetLastError()));
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = GetFileInformationByHandle(h, &info);
  // Read before CloseHandle, which may overwrite the last error.
  DWORD code = GetLastError();
  CloseHandle(h);
  if (!ok) return std::unexpected(WindowsError(code));
  FileStatus st;
  st.type = typeOf(info.dwFileAttributes, true);
  // The size comes in two 32-bit halves, and the high one is widened before the shift: high 1 and
  // low 5 give 4294967296 + 5 = 4294967301.
  st.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return st;
}

Result<FileStatus> Lstat(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // Reads the attributes of the name itself without following a link, so the reparse bit is still
  // there for typeOf to see.
  if (!GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data)) {
    return std::unexpected(WindowsError(GetLastError()));
  }
  FileStatus st;
  st.type = typeOf(data.dwFileAttributes, false);
  st.size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return st;
}

Result<std::string> FollowLinks(const std::string& path) {
  auto st = Lstat(path);
  // A path that cannot be looked up is returned as it is, since a file yet to be created is a
  // valid answer here.
  if (!st || st->type != FileType::kLink) return path;
  // Opening the link opens the file behind it, whose full path the system then gives.
  HANDLE h = CreateFileW(SystemPath(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return path;  // a link to nothing is replaced like a file
  std::wstring full(32768, L'\0');
  const DWORD n = GetFinalPathNameByHandleW(h, full.data(), static_cast<DWORD>(full.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(h);
  // When the buffer is too small, n is the length needed and not the length written, so such a
  // result must not be used.
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  std::string target = Narrow(full);
  // Turns the extended form back into the plain one: "\\?\UNC\srv\x" loses 8 characters and
  // becomes "\\srv\x". This longer prefix has to be tested first, as the shorter one below matches
  // it too.
  if (target.starts_with("\\\\?\\UNC\\")) return "\\\\" + target.substr(8);
  if (target.starts_with("\\\\?\\")) return target.substr(4);
  return target;
}

Result<std::vector<DirEntry>> ReadDir(const std::string& path) {
  // "C:" is the drive's current folder: its entries are "C:*", while "C:\*" would be its root.
  std::wstring pattern = SystemPath(path);
  const bool bareDrive = pattern.size() == 2 && pattern[1] == L':';
  if (!pattern.empty() && !bareDrive && pattern.back() != L'\\' && pattern.back() != L'/') {
    pattern += L'\\';
  }
  pattern += L'*';
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                              nullptr, 0);
  std::vector<DirEntry> entries;
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return entries;  // an empty folder
    return failOn("open", path, WindowsError(code));
  }
  for (;;) {
    std::wstring_view name(data.cFileName);
    if (name != L"." && name != L"..") {
      entries.push_back(DirEntry{Narrow(name), typeOf(data.dwFileAttributes, false)});
    }
    if (!FindNextFileW(h, &data)) {
      // Saved before FindClose can change it. Any code but ERROR_NO_MORE_FILES means the listing
      // broke off, and the entries gathered so far are discarded.
      DWORD code = GetLastError();
      FindClose(h);
      if (code != ERROR_NO_MORE_FILES) return failOn("read", path, WindowsError(code));
      break;
    }
  }
  sortByName(entries);
  return entries;
}

// The volume and file number of `path` (links followed), or nothing when it does not exist.
static std::optional<std::pair<std::uint64_t, std::uint64_t>> fileIdentity(const std::string& path) {
  HANDLE h = CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!ok) return std::nullopt;
  return std::pair<std::uint64_t, std::uint64_t>{
      info.dwVolumeSerialNumber,
      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Makes one level and fails when the name is taken; MakeDirs deals with both parents and existing
// folders.
static Result<void> makeDir(const std::string& path) {
  if (CreateDirectoryW(SystemPath(path).c_str(), nullptr)) return {};
  return std::unexpected(WindowsError(GetLastError()));
}

void WriteToStderr(std::string_view text) { writeAll(STD_ERROR_HANDLE, text); }
void WriteToStdout(std::string_view text) { writeAll(STD_OUTPUT_HANDLE, text); }

#else

Result<FileStatus> Stat(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(SystemError(errno));
  return FileStatus{typeOf(st.st_mode), static_cast<std::int64_t>(st.st_size)};
}

Result<FileStatus> Lstat(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::unexpected(SystemError(errno));
  return FileStatus{typeOf(st.st_mode), static_cast<std::int64_t>(st.st_size)};
}

Result<std::string> FollowLinks(const std::string& path) {
  // The system's own bound on links in a row (Linux's is 40).
  constexpr int kMostLinks = 40;
  std::string at = path;
  // `links` counts the links already followed: a chain of 40 still resolves, and a 41st link in a
  // row gives ELOOP, which also ends a loop of links.
  for (int links = 0;; ++links) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    if (links == kMostLinks) return std::unexpected(SystemError(ELOOP));
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(at.c_str(), target.data(), target.size());
    if (n < 0) return std::unexpected(SystemError(errno));
    // readlink cuts a long target short without an error, so a completely filled buffer may hold
    // just part of it.
    if (static_cast<size_t>(n) == target.size()) return std::unexpected(SystemError(ENAMETOOLONG));
    target.resize(static_cast<size_t>(n));
    // A relative target is read from the link's folder, taken as written: cleaning away
    // ".." there would be wrong where that folder is itself a link.
    const size_t slash = at.rfind('/');
    // For example, "out/cur.pdf" pointing to "../v2.pdf" becomes "out/../v2.pdf". An absolute
    // target, or a link named without a folder, gives the target alone.
    at = target.starts_with('/') || slash == std::string::npos ? target : at.substr(0, slash + 1) + target;
  }
}

Result<std::vector<DirEntry>> ReadDir(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return failOn("open", path, SystemError(errno));
  std::vector<DirEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure; errno tells them apart only if it was
    // cleared before the call.
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr) {
      int err = errno;
      ::closedir(dir);
      if (err != 0) return failOn("read", path, SystemError(err));
      break;
    }
    std::string_view name(d->d_name);
    if (name == "." || name == "..") continue;
    FileType type = FileType::kOther;
    switch (d->d_type) {
      case DT_REG: type = FileType::kRegular; break;
      case DT_DIR: type = FileType::kDirectory; break;
      case DT_LNK: type = FileType::kLink; break;
      case DT_UNKNOWN: {
        // Some file systems do not fill in the type: ask for the entry itself.
        struct stat st;
        // If this lookup fails, for instance because the entry has just been removed, the entry
        // stays listed as kOther.
        if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) type = typeOf(st.st_mode);
        break;
      }
      default: break;
    }
    entries.push_back(DirEntry{std::string(name), type});
  }
  sortByName(entries);
  return entries;
}

// The device and file number of `path` (links followed), or nothing when it does not exist.
static std::optional<std::pair<std::uint64_t, std::uint64_t>> fileIdentity(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::pair<std::uint64_t, std::uint64_t>{static_cast<std::uint64_t>(st.st_dev),
                                                 static_cast<std::uint64_t>(st.st_ino)};
}

// The process's umask may take further bits away from 0755.
static Result<void> makeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return {};
  return std::unexpected(SystemError(errno));
}

void WriteToStderr(std::string_view text) { writeAll(STDERR_FILENO, text); }
void WriteToStdout(std::string_view text) { writeAll(STDOUT_FILENO, text); }

#endif

Result<void> WalkTree(const std::string& root, const std::function<void(const WalkEntry&)>& visit) {
  return walkDir(root, visit);
}

bool SameFile(const std::string& a, const std::string& b) {
  const auto idA = fileIdentity(a);
  const auto idB = fileIdentity(b);
  // If just one path has an identity, the two differ; the comparison by name below is for the case
  // where neither has one.
  if (idA || idB) return idA && idB && *idA == *idB;
  const std::string dirA = Dir(a);
  const std::string dirB = Dir(b);
  const auto folderA = fileIdentity(dirA);
  const auto folderB = fileIdentity(dirB);
  // Identities decide when both folders have one, so two spellings of a folder, or a link to it,
  // still match. Otherwise the cleaned texts are compared.
  const bool oneFolder = folderA && folderB ? *folderA == *folderB : Clean(dirA) == Clean(dirB);
  return oneFolder && NameKey(Base(a)) == NameKey(Base(b));
}

Result<void> MakeDirs(const std::string& path) {
  // Stat follows links, so a link to a folder counts as the folder. When Stat fails for whatever
  // reason, creation is tried and its error is the one reported.
  if (auto st = Stat(path)) {
    if (st->type == FileType::kDirectory) return {};
#ifdef _WIN32
    return failOn("mkdir", path, WindowsError(ERROR_DIRECTORY));
#else
    return failOn("mkdir", path, SystemError(ENOTDIR));
#endif
  }
  // Make the parent first: skip trailing separators, then the last element.
  std::size_t i = path.size();
  while (i > 0 && IsPathSeparator(path[i - 1])) --i;
  std::size_t j = i;
  while (j > 0 && !IsPathSeparator(path[j - 1])) --j;
  // For "a/b/", i is 3 and j is 2, so the parent is "a". For "/a", j is 1 and for "a" it is 0, so
  // neither recurses. A parent no longer than the volume name is left alone, as it cannot be
  // created.
  if (j > 1 && j - 1 > VolumeNameLength(path)) {
    // Returned unwrapped: the error already names the parent that could not be made.
    if (auto r = MakeDirs(path.substr(0, j - 1)); !r) return r;
  }
  if (auto made = makeDir(path); !made) {
    // Someone else may have made it meanwhile; that is as good.
    if (auto st = Lstat(path); st && st->type == FileType::kDirectory) return {};
    return failOn("mkdir", path, made.error());
  }
  return {};
}

bool WroteToStandardStreams() { return wroteText.load(std::memory_order_relaxed); }

}  // namespace base
