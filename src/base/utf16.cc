#include "base/utf16.h"

#ifdef _WIN32

#include <windows.h>

#include "base/path.h"

namespace base {

std::wstring Widen(std::string_view s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

std::string Narrow(std::wstring_view w) {
  if (w.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                      nullptr);
  return s;
}

// The absolute form the system gives `path` itself (current folder, the drive's current
// folder, its own cleaning); `path` unchanged when it cannot.
static std::wstring fullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return path;
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);  // n counts the final NUL when the buffer was too small
  }
}

std::wstring SystemPath(std::string_view path) {
  std::wstring wide = Widen(path);
  if (IsDevicePath(path)) return wide;
  const std::size_t volLen = VolumeNameLength(path);
  const bool absolute = volLen > 2 || (volLen == 2 && path.size() > 2 && IsPathSeparator(path[2]));
  if (absolute) return wide.size() < kLongPathStart ? wide : Widen(ExtendedPath(path));
  // Relative to a current folder, whose length counts against the limit as well.
  if (wide.empty()) return wide;
  std::wstring full = fullPath(wide);
  if (full.size() < kLongPathStart) return wide;
  std::string narrow = Narrow(full);
  if (IsDevicePath(narrow)) return full;
  return Widen(ExtendedPath(narrow));
}

}  // namespace base

#endif
