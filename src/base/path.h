#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace base {

// The platform's path rules live here and in path.cc, nowhere else. On POSIX systems "/"
// separates path elements and a backslash is an ordinary character of a file name; on
// Windows both separate, and a drive letter ("C:") or a network share ("\\host\share")
// is the path's volume name.

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

/// Whether `c` separates path elements on this platform.
bool IsPathSeparator(char c);

/// Whether `c` is "/" or "\": for the rules that honour both separators on every platform
/// (file extensions, labels, output names).
inline bool IsAnySeparator(char c) { return c == '/' || c == '\\'; }

/// Length of the volume name at the start of `path`: a drive ("C:"), a network share
/// ("\\host\share") or a device path's prefix and device ("\\.\C:", "\\?\C:",
/// "\\?\UNC\host\share"); always 0 on POSIX systems.
std::size_t VolumeNameLength(std::string_view path);

/// Whether `path` begins with "\\.\" or "\\?\" (a Windows device path, which the system
/// takes as written); always false on POSIX systems.
bool IsDevicePath(std::string_view path);

#ifdef _WIN32
/// An absolute path ("C:\...", "\\host\share\...") in the extended form that Windows file
/// calls take past their 260-character limit: "\\?\C:\..." and "\\?\UNC\host\share\...".
/// That form turns off the system's own processing of the text, so it is cleaned first
/// ("/" becomes "\", "." and ".." elements resolved). Relative paths, drive-relative
/// ones ("C:x", "\x") and device paths come back unchanged. For the file calls only: the
/// program never prints this form.
std::string ExtendedPath(std::string_view path);
#endif

/// The label of a path: its last element, taking both "/" and "\" as separators (and the
/// volume name on Windows), so "C:\scans\a.pdf" and "scans/a.pdf" both give "a.pdf".
std::string_view Label(std::string_view path);

/// The shortest path that names the same file by purely lexical processing: separators
/// are not doubled, "." elements go, "x/.." pairs cancel, ".." at the root of an absolute
/// path goes, no trailing separator except for the root; an empty result becomes ".".
/// On Windows every "/" becomes "\". The file system is not asked.
std::string Clean(std::string_view path);

/// The non-empty elements joined by the platform separator, then cleaned; "" when every
/// element is empty.
std::string Join(std::initializer_list<std::string_view> elements);
inline std::string Join(std::string_view a, std::string_view b) { return Join({a, b}); }

/// A path cut after its last separator (and after its volume name): `dir` keeps that
/// separator, `file` is the rest; `dir` + `file` is the path again.
struct SplitPath {
  std::string dir;
  std::string file;
};
SplitPath Split(std::string_view path);

/// The path without its last element, cleaned: "a/b/c.pdf" gives "a/b", "c.pdf" gives
/// ".", "/c.pdf" gives "/".
std::string Dir(std::string_view path);

/// The last element of a path, trailing separators ignored: "a/b/" gives "b"; "" gives
/// "." and a path of separators only gives the separator.
std::string Base(std::string_view path);

/// How a file system compares and stores the names of its files.
enum class NameRule {
  kExact,    ///< as written, byte for byte (POSIX systems)
  kWindows,  ///< letter case ignored; trailing blanks and dots of each element dropped
};

#ifdef _WIN32
inline constexpr NameRule kPlatformNameRule = NameRule::kWindows;
#else
inline constexpr NameRule kPlatformNameRule = NameRule::kExact;
#endif

/// The path element `name` as a file system of `rule` stores it: under kWindows without
/// trailing blanks (U+0020) and dots, so "dir " and "list." become "dir" and "list". An
/// element of dots only ("." and "..") and one that would be left empty stay as written.
std::string StoredName(std::string_view name, NameRule rule = kPlatformNameRule);

/// `path` with every element (folders and the last one) made StoredName; under kWindows
/// both "/" and "\" separate and a device path ("\\?\...") stays as written, since the
/// system takes it literally. Separators are kept as they are.
std::string StoredPath(std::string_view path, NameRule rule = kPlatformNameRule);

/// The device that a file system of `rule` takes the path element `name` for, in capitals:
/// under kWindows "CON", "PRN", "AUX", "NUL", "COM0" to "COM9", "LPT0" to "LPT9", "CONIN$"
/// and "CONOUT$", in any letter case and whatever follows the first dot ("aux.pdf" and
/// "Com1 .csv" are AUX and COM1: what is written there goes to the device). Empty for any
/// other name, and always under kExact.
std::string DeviceName(std::string_view name, NameRule rule = kPlatformNameRule);

/// A key that two file names share exactly when a file system of `rule` takes them for
/// one file: the name itself under kExact; under kWindows the stored name in lower case
/// (simple case mapping), so "A4" and "a4" share a key.
std::string NameKey(std::string_view name, NameRule rule = kPlatformNameRule);

/// `path` with both "/" and "\" turned into the platform separator: for texts that
/// honour both separators on every platform (the folder part of an output name) before
/// they reach the file system.
std::string ToPlatformSeparators(std::string_view path);

}  // namespace base
