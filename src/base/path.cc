#include "base/path.h"

namespace base {

bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

#ifdef _WIN32
static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::size_t VolumeNameLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) return 2;
  // \\host\share: two separators, a host name, a separator and a share name.
  if (path.size() >= 5 && IsAnySeparator(path[0]) && IsAnySeparator(path[1]) &&
      !IsAnySeparator(path[2]) && path[2] != '.') {
    std::size_t n = 3;
    while (n < path.size() && !IsAnySeparator(path[n])) ++n;
    if (n + 1 < path.size() && !IsAnySeparator(path[n + 1])) {
      ++n;
      while (n < path.size() && !IsAnySeparator(path[n])) ++n;
      return n;
    }
  }
  return 0;
}
#else
std::size_t VolumeNameLength(std::string_view) { return 0; }
#endif

std::string_view Label(std::string_view path) {
  path.remove_prefix(VolumeNameLength(path));
  std::size_t pos = path.find_last_of("/\\");
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

}  // namespace base
