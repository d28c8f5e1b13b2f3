#include "base/file.h"

#include <cerrno>

#include "base/utf16.h"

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

}  // namespace base
