#include "cli/command_line.h"

#include "base/text.h"

namespace cli {

base::Result<std::vector<std::string>> splitCommandLine(std::string_view s) {
  s = base::TrimSpace(s);
  std::vector<std::string> words;
  if (s.empty()) return words;

  // Every character the rules look at is ASCII, and no byte of a multi-byte UTF-8
  // character is, so the text can be scanned byte by byte.
  std::string cur;
  bool inQuotes = false;
  bool quoted = false;  // the word had quotes, so it counts even when empty
  auto finish = [&] {
    if (!cur.empty() || quoted) words.push_back(std::move(cur));
    cur.clear();
    quoted = false;
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == ' ' || c == '\t') {
      if (inQuotes) {
        cur += c;
        continue;
      }
      finish();
      while (i + 1 < s.size() && (s[i + 1] == ' ' || s[i + 1] == '\t')) ++i;
    } else if (c == '"') {
      inQuotes = !inQuotes;
      quoted = true;
    } else if (c == '\\' && i + 1 < s.size() && s[i + 1] == '"') {
      cur += '"';
      ++i;
    } else {
      cur += c;
    }
  }
  if (inQuotes) return base::Fail("unterminated quote in " + base::Quote(s));
  finish();
  return words;
}

}  // namespace cli
