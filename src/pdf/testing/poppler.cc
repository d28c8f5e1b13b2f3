/*
 * Runs pdftotext and pdftoppm through a shell pipe and returns what they print. PopplerText and
 * PopplerPage first ask PopplerInstalled, then build a command with a quoted path and pass it to
 * output(), which has no result on Windows.
 */
#include "pdf/testing/poppler.h"

#include <cstdio>
#include <filesystem>

namespace pdf::testing {
namespace {

// `path` quoted for the shell.
std::string quoted(const std::string& path) {
  std::string out = "'";
  // Inside single quotes only the quote itself is special: it closes the string, adds an escaped
  // quote and reopens it, so it's becomes 'it'\''s'.
  for (char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::optional<std::string> output(const std::string& command) {
#ifdef _WIN32
  (void)command;
  return std::nullopt;  // no poppler beside the Windows build
#else
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  // A non-zero exit discards what was read, so a caller never gets partial output.
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
#endif
}

}  // namespace

bool PopplerInstalled() {
#ifdef _WIN32
  return false;
#else
  return std::filesystem::exists("/usr/bin/pdftotext") && std::filesystem::exists("/usr/bin/pdftoppm");
#endif
}

std::optional<std::string> PopplerText(const std::string& path) {
  if (!PopplerInstalled()) return std::nullopt;
  return output("/usr/bin/pdftotext -q " + quoted(path) + " - 2>/dev/null");
}

std::optional<std::string> PopplerPage(const std::string& path, int page, int dpi) {
  if (!PopplerInstalled()) return std::nullopt;
  const std::string n = std::to_string(page);
  // First and last page are the same number, which limits the output to one image.
  auto image = output("/usr/bin/pdftoppm -q -gray -r " + std::to_string(dpi) + " -f " + n + " -l " +
                      n + " -singlefile " + quoted(path) + " 2>/dev/null");
  if (!image || image->empty()) return std::nullopt;
  return image;
}

}  // namespace pdf::testing
