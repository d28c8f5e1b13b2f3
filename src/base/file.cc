#include "base/file.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace base {

#ifdef _WIN32
static std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}
#endif

Result<FilePtr> OpenFile(const std::string& path, const char* mode) {
  errno = 0;
#ifdef _WIN32
  std::FILE* f = _wfopen(widen(path).c_str(), widen(mode).c_str());
#else
  std::FILE* f = std::fopen(path.c_str(), mode);
#endif
  if (f == nullptr) return std::unexpected(SystemError(errno != 0 ? errno : EIO));
  return FilePtr(f);
}

}  // namespace base
