#include "base/path.h"

#include "base/text.h"

namespace base {

bool IsPathSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// "\\.\" or "\\?\": the start of a path that Windows takes as written.
static bool hasDevicePrefix(std::string_view path) {
  return path.size() >= 4 && IsAnySeparator(path[0]) && IsAnySeparator(path[1]) &&
         (path[2] == '.' || path[2] == '?') && IsAnySeparator(path[3]);
}

#ifdef _WIN32
static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The end of the path element that starts at `i`.
static std::size_t elementEnd(std::string_view path, std::size_t i) {
  while (i < path.size() && !IsAnySeparator(path[i])) ++i;
  return i;
}

// Length of "host\share" at `i` (a network share after its two leading separators), or 0.
static std::size_t shareLength(std::string_view path, std::size_t i) {
  if (i >= path.size() || IsAnySeparator(path[i])) return 0;
  std::size_t n = elementEnd(path, i);
  if (n + 1 >= path.size() || IsAnySeparator(path[n + 1])) return 0;
  const std::size_t share = n + 1;
  n = elementEnd(path, share);
  // "\\host\.." climbs out of the host: it names no share.
  if (path.substr(share, n - share) == "..") return 0;
  return n - i;
}

bool IsDevicePath(std::string_view path) { return hasDevicePrefix(path); }

std::size_t VolumeNameLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) return 2;
  if (IsDevicePath(path)) {
    // "\\.\C:", "\\?\C:", "\\?\Volume{...}": the prefix and the device's name;
    // "\\?\UNC\host\share": the prefix, "UNC" and the share.
    const std::size_t device = elementEnd(path, 4);
    const std::string_view name = path.substr(4, device - 4);
    if (name.size() == 3 && (name[0] == 'U' || name[0] == 'u') && (name[1] == 'N' || name[1] == 'n') &&
        (name[2] == 'C' || name[2] == 'c') && device < path.size()) {
      if (std::size_t share = shareLength(path, device + 1); share != 0) return device + 1 + share;
    }
    return device;
  }
  // \\host\share: two separators, a host name, a separator and a share name.
  if (path.size() >= 5 && IsAnySeparator(path[0]) && IsAnySeparator(path[1]) && path[2] != '.') {
    if (std::size_t share = shareLength(path, 2); share != 0) return 2 + share;
  }
  return 0;
}
#else
bool IsDevicePath(std::string_view) { return false; }
std::size_t VolumeNameLength(std::string_view) { return 0; }
#endif

std::string_view Label(std::string_view path) {
  path.remove_prefix(VolumeNameLength(path));
  std::size_t pos = path.find_last_of("/\\");
  return pos == std::string_view::npos ? path : path.substr(pos + 1);
}

// Both separators become the platform's one; a no-op on POSIX systems for "/".
static std::string fromSlash(std::string_view path) {
  std::string out(path);
#ifdef _WIN32
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
#endif
  return out;
}

std::string Clean(std::string_view path) {
  const std::size_t volLen = VolumeNameLength(path);
  const std::string_view volume = path.substr(0, volLen);
  const std::string_view rest = path.substr(volLen);
  if (rest.empty()) {
    // A network share alone ("\\host\share") stays as it is; "C:" means "C:.".
    if (volLen > 1 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) return fromSlash(path);
    return std::string(path) + ".";
  }

  // One pass over the elements: `out` holds the result so far, `dotdot` is where ".."
  // may no longer back up (after the root or after leading ".." elements).
  const bool rooted = IsPathSeparator(rest[0]);
  const std::size_t n = rest.size();
  std::string out;
  std::size_t r = 0;
  std::size_t dotdot = 0;
  if (rooted) {
    out.push_back(kPathSeparator);
    r = 1;
    dotdot = 1;
  }
  while (r < n) {
    if (IsPathSeparator(rest[r])) {
      ++r;
    } else if (rest[r] == '.' && (r + 1 == n || IsPathSeparator(rest[r + 1]))) {
      ++r;
    } else if (rest[r] == '.' && rest[r + 1] == '.' && (r + 2 == n || IsPathSeparator(rest[r + 2]))) {
      r += 2;
      if (out.size() > dotdot) {
        std::size_t w = out.size() - 1;
        while (w > dotdot && !IsPathSeparator(out[w])) --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back(kPathSeparator);
        out.append("..");
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back(kPathSeparator);
      for (; r < n && !IsPathSeparator(rest[r]); ++r) out.push_back(rest[r]);
    }
  }
  if (out.empty()) out = ".";
#ifdef _WIN32
  // "a/../c:" must not turn into the drive "c:": a first element with a colon gets ".\".
  if (volLen == 0 && out != rest) {
    for (char c : out) {
      if (IsPathSeparator(c)) break;
      if (c == ':') {
        out.insert(0, ".\\");
        break;
      }
    }
  }
#endif
  return fromSlash(volume) + fromSlash(out);
}

#ifdef _WIN32
std::string ExtendedPath(std::string_view path) {
  const std::size_t volLen = VolumeNameLength(path);
  const bool drive = volLen == 2;
  if (volLen == 0 || IsDevicePath(path) || (drive && (path.size() == 2 || !IsPathSeparator(path[2])))) {
    return std::string(path);
  }
  const std::string cleaned = Clean(path);
  if (drive) return "\\\\?\\" + cleaned;
  return "\\\\?\\UNC" + cleaned.substr(1);  // "\\host\share" turns into "\\?\UNC\host\share"
}
#endif

std::string Join(std::initializer_list<std::string_view> elements) {
  std::string joined;
  for (std::string_view e : elements) {
    if (e.empty()) continue;
    if (!joined.empty()) {
#ifdef _WIN32
      if (IsPathSeparator(joined.back())) {
        // No separator run may form: "\\" + "host\share" would name a network share.
        while (!e.empty() && IsPathSeparator(e.front())) e.remove_prefix(1);
      } else if (joined.back() != ':' || VolumeNameLength(joined) > 2) {
        joined.push_back(kPathSeparator);
      }
      // After a bare drive ("C:") nothing goes between: "C:a" is relative to the drive's
      // current folder, "C:\a" to its root.
#else
      joined.push_back(kPathSeparator);
#endif
    }
    joined.append(e);
  }
  if (joined.empty()) return "";
  return Clean(joined);
}

SplitPath Split(std::string_view path) {
  const std::size_t volLen = VolumeNameLength(path);
  std::size_t i = path.size();
  while (i > volLen && !IsPathSeparator(path[i - 1])) --i;
  return SplitPath{std::string(path.substr(0, i)), std::string(path.substr(i))};
}

std::string Dir(std::string_view path) {
  const std::size_t volLen = VolumeNameLength(path);
  std::size_t i = path.size();
  while (i > volLen && !IsPathSeparator(path[i - 1])) --i;
  std::string dir = Clean(path.substr(volLen, i - volLen));
  if (dir == "." && volLen > 2) return fromSlash(path.substr(0, volLen));  // a network share
  return fromSlash(path.substr(0, volLen)) + dir;
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && IsPathSeparator(path.back())) path.remove_suffix(1);
  path.remove_prefix(VolumeNameLength(path));
  std::size_t i = path.size();
  while (i > 0 && !IsPathSeparator(path[i - 1])) --i;
  path.remove_prefix(i);
  if (path.empty()) return std::string(1, kPathSeparator);
  return std::string(path);
}

std::string ToPlatformSeparators(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (IsAnySeparator(c)) c = kPathSeparator;
  }
  return out;
}

// Windows drops trailing blanks and dots when it creates or opens a file, so "dir " and
// "dir" are one folder and "list." is stored as "list".
std::string StoredName(std::string_view name, NameRule rule) {
  if (rule == NameRule::kExact) return std::string(name);
  if (name.find_first_not_of('.') == std::string_view::npos) return std::string(name);
  std::size_t end = name.find_last_not_of(" .");
  if (end == std::string_view::npos) return std::string(name);
  return std::string(name.substr(0, end + 1));
}

std::string StoredPath(std::string_view path, NameRule rule) {
  if (rule == NameRule::kExact || hasDevicePrefix(path)) return std::string(path);
  std::string out;
  out.reserve(path.size());
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t end = i;
    while (end < path.size() && !IsAnySeparator(path[end])) ++end;
    out += StoredName(path.substr(i, end - i), rule);
    if (end < path.size()) out += path[end];
    i = end + 1;
  }
  return out;
}

std::string DeviceName(std::string_view name, NameRule rule) {
  if (rule == NameRule::kExact) return {};
  // Windows looks at the name up to its first dot, trailing blanks ignored.
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  std::string upper(stem);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (upper == device) return upper;
  }
  const bool numbered = upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
                        upper[3] >= '0' && upper[3] <= '9';
  return numbered ? upper : std::string();
}

std::string NameKey(std::string_view name, NameRule rule) {
  if (rule == NameRule::kExact) return std::string(name);
  return ToLower(StoredName(name, rule));
}

}  // namespace base
