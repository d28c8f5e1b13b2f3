#pragma once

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

/// Length of the volume name at the start of `path` ("C:", "\\host\share"); always 0 on
/// POSIX systems.
std::size_t VolumeNameLength(std::string_view path);

/// The label of a path: its last element, taking both "/" and "\" as separators (and the
/// volume name on Windows), so "C:\scans\a.pdf" and "scans/a.pdf" both give "a.pdf".
std::string_view Label(std::string_view path);

}  // namespace base
