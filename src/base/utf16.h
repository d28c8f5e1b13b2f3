#pragma once

#ifdef _WIN32

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// Windows speaks UTF-16 in its wide-character API; the program works in UTF-8.

/// `s` (UTF-8) as UTF-16.
std::wstring Widen(std::string_view s);

/// `w` (UTF-16) as UTF-8.
std::string Narrow(std::wstring_view w);

/// Paths this long (in UTF-16 units) or longer go to the system in extended form. The
/// limit of a path is 260 with its final NUL, and a folder must leave room for a file name
/// of 8.3 characters (CreateDirectoryW stops at 248), so the smaller number is taken.
inline constexpr std::size_t kLongPathStart = 248;

/// `path` (UTF-8) as every Windows file call of base receives it: UTF-16, and, from
/// kLongPathStart units on, in extended form (ExtendedPath), so that deep folders on a
/// file server open even where the system's long-path support is off. A relative or
/// drive-relative path that is long only together with its current folder is resolved
/// against that folder first. Shorter paths pass unchanged. Never shown to the user.
std::wstring SystemPath(std::string_view path);

}  // namespace base

#endif
