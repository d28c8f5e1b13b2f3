#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace base {

// Windows speaks UTF-16 in its wide-character API; the program works in UTF-8.

/// `s` (UTF-8) as UTF-16.
std::wstring Widen(std::string_view s);

/// `w` (UTF-16) as UTF-8.
std::string Narrow(std::wstring_view w);

}  // namespace base

#endif
