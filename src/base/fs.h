#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace base {

// File-system services with the platform's differences kept inside fs.cc. Paths are UTF-8
// texts. Error texts are the system's message alone ("no such file or directory") unless
// a function says otherwise; callers put their own context in front.

/// What a path names. A link is reported as kLink only by the calls that do not follow it.
enum class FileType { kRegular, kDirectory, kLink, kOther };

/// The status of one path.
struct FileStatus {
  FileType type = FileType::kOther;
  std::int64_t size = 0;  ///< bytes, for regular files
};

/// Whether `a` and `b` name one file, following links: two paths that exist name one file
/// when the system says so (same device and file number), whatever their text ("./a.pdf"
/// and "a.pdf", on Windows "A.PDF" too); a path that exists and one that does not name
/// two; two that do not exist name one when their folders are one folder (or, where a
/// folder is missing, read the same cleaned) and their last elements are one name under
/// the platform's name rule.
bool SameFile(const std::string& a, const std::string& b);

/// The status of `path`, following links.
Result<FileStatus> Stat(const std::string& path);

/// The status of `path` itself: a link is reported as kLink.
Result<FileStatus> Lstat(const std::string& path);

/// The file `path` stands for: when it is a symbolic link, the path of the file behind it
/// (followed link by link, a relative target read from the link's folder), which need not
/// exist; else `path` itself. Errors: the system's message ("too many levels of symbolic
/// links" for a loop).
Result<std::string> FollowLinks(const std::string& path);

/// One entry of a folder: its name and its own type (links are not followed).
struct DirEntry {
  std::string name;
  FileType type = FileType::kOther;
};

/// The entries of the folder `path` without "." and "..", sorted by name byte-wise.
/// Errors read "open \"path\": reason" or "read \"path\": reason".
Result<std::vector<DirEntry>> ReadDir(const std::string& path);

/// One entry met by WalkTree: its path (the root joined with the relative path, cleaned)
/// and its own type.
struct WalkEntry {
  std::string path;
  FileType type = FileType::kOther;
};

/// Calls `visit` for every entry below the folder `root`, at every depth: the entries of
/// each folder in name order, a folder before its contents. Links to folders are visited
/// as links and not descended into. Stops at the first folder that cannot be listed and
/// returns ReadDir's error; entries visited before stay visited.
Result<void> WalkTree(const std::string& root, const std::function<void(const WalkEntry&)>& visit);

/// Creates the folder `path` with every missing parent (permission bits rwxr-xr-x where the
/// system has them). A folder that already exists is no error; a file in the way is.
/// Errors read "mkdir \"path\": reason".
Result<void> MakeDirs(const std::string& path);

/// Hands `text` to standard error / standard output in one write call (more only when the
/// system takes part of it), so lines from different threads do not mix. Failures are
/// ignored: there is nowhere left to report them.
void WriteToStderr(std::string_view text);
void WriteToStdout(std::string_view text);

/// Whether WriteToStderr or WriteToStdout has been given any text in this process.
bool WroteToStandardStreams();

}  // namespace base
