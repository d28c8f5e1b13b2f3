#include "split/names.h"

#include <cstdio>

#include "base/path.h"

namespace split {
namespace {

// A page number padded with zeros to at least four digits.
std::string pageNumber(int64_t n) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04lld", static_cast<long long>(n));
  return buf;
}

std::string withRoll(std::string name, std::string_view roll) {
  if (!roll.empty()) name.append(" roll ").append(roll);
  return name.append(".pdf");
}

bool unsafeInName(char c) {
  if (base::IsPathSeparator(c)) return true;
#ifdef _WIN32
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20) return true;
  switch (c) {
    case '<': case '>': case ':': case '"': case '|': case '?': case '*':
      return true;
    default:
      break;
  }
#endif
  return false;
}

}  // namespace

std::string rangeOutputName(std::string_view baseName, int64_t start, int64_t end,
                            std::string_view formatName, int64_t pageCount, std::string_view roll) {
  std::string name(baseName);
  name.append(" pages ").append(pageNumber(start)).append("-").append(pageNumber(end));
  name.append(" ").append(formatName).append(" (").append(std::to_string(pageCount));
  name.append(" pg.)");
  return withRoll(std::move(name), roll);
}

std::string formatOutputName(std::string_view baseName, std::string_view formatName,
                             int64_t pageCount, std::string_view roll) {
  std::string name(baseName);
  name.append(" ").append(formatName).append(" (").append(std::to_string(pageCount));
  name.append(" pg.)");
  return withRoll(std::move(name), roll);
}

std::string safeOutputName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (unsafeInName(c)) c = '_';
  }
  return out;
}

std::string autoBaseName(const std::vector<std::string>& files) {
  if (files.size() != 1) return "merged";
  std::string name = base::Base(files.front());
  if (std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

std::vector<std::string> baseNames(const std::vector<std::string>& files) {
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const std::string& f : files) names.push_back(base::Base(f));
  return names;
}

}  // namespace split
