#include "split/names.h"

#include <cstdio>
#include <unordered_set>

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

bool unsafeInName(char c, base::NameRule rule) {
  if (c == '/') return true;
  // A NUL would end the name early in every file call; the other control characters
  // make names nobody can read or type.
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u == 0x7f) return true;
  if (rule == base::NameRule::kWindows) {
    switch (c) {
      case '\\': case '<': case '>': case ':': case '"': case '|': case '?': case '*':
        return true;
      default:
        break;
    }
  }
  return false;
}

// `name` with " (n)" before its final ".pdf".
std::string numbered(const std::string& name, int n) {
  constexpr std::string_view kExt = ".pdf";
  const std::string mark = " (" + std::to_string(n) + ")";
  if (name.ends_with(kExt)) {
    return name.substr(0, name.size() - kExt.size()) + mark + std::string(kExt);
  }
  return name + mark;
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

std::string safeOutputName(std::string_view name, base::NameRule rule) {
  std::string out(name);
  for (char& c : out) {
    if (unsafeInName(c, rule)) c = '_';
  }
  return out;
}

std::vector<std::string> distinctNames(std::vector<std::string> names, base::NameRule rule) {
  // Every name of the plan is taken from the start, so a numbered name never lands on the
  // name of a later job.
  std::unordered_set<std::string> taken;
  for (const std::string& name : names) taken.insert(base::NameKey(name, rule));
  std::unordered_set<std::string> used;
  for (std::string& name : names) {
    if (used.insert(base::NameKey(name, rule)).second) continue;
    for (int n = 2;; ++n) {
      std::string candidate = numbered(name, n);
      std::string key = base::NameKey(candidate, rule);
      if (taken.insert(key).second) {
        used.insert(std::move(key));
        name = std::move(candidate);
        break;
      }
    }
  }
  return names;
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
