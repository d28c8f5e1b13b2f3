/*
 * Parses command-line options into typed values and produces the usage and error texts. A command
 * first defines its options through String, Int and Bool and keeps the returned pointers; Parse
 * then writes the values into the same entries, so the pointers are read only after it has
 * succeeded. Parsing stops at the first argument that is no option, and the rest is kept as file
 * arguments. The helpers at the top read numbers and booleans strictly, and their failures become
 * the reason shown after the rejected value.
 */
#include "cli/flags.h"

#include <cassert>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>

#include "base/text.h"
#include "cli/console.h"

namespace cli {
namespace {

// Setting this bit turns "A" to "Z" into "a" to "z". No other ASCII character lands in that range,
// so the range tests on the result accept letters only.
char lower(char c) { return static_cast<char>(c | 0x20); }

// Underscores may only stand between digits (a base prefix counts as a digit), never
// first, last or doubled: "1_000" and "0x_1f" pass, "_1", "1_", "1__0" do not.
bool underscoresOK(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  // The prefix sets saw to a digit, which is what lets "0x_1f" pass; hex makes "a" to "f" count as
  // digits too.
  if (s.size() >= 2 && s[0] == '0' && (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

enum class NumError { kNone, kSyntax, kRange };

// The magnitude of an unsigned number with an optional base prefix. kRange as soon as it
// passes 64 bits; the sign's limit is checked afterwards, so "9223372036854775808x" is a
// parse error and not out of range.
NumError parseMagnitude(std::string_view s, uint64_t& value) {
  if (s.empty()) return NumError::kSyntax;
  unsigned base = 10;
  if (s[0] == '0') {
    // At least one character must follow the prefix. A bare "0x" falls through to the octal case,
    // where "x" is no digit and gives a syntax error.
    if (s.size() >= 3 && lower(s[1]) == 'b') {
      base = 2;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'o') {
      base = 8;
      s.remove_prefix(2);
    } else if (s.size() >= 3 && lower(s[1]) == 'x') {
      base = 16;
      s.remove_prefix(2);
    } else {
      // A leading zero means octal: "010" is 8 and "08" is a parse error. A lone "0" leaves no
      // digits, and n stays 0.
      base = 8;
      s.remove_prefix(1);
    }
  }
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t n = 0;
  for (char c : s) {
    unsigned d = 0;
    if (c == '_') continue;  // placement checked by underscoresOK
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      d = static_cast<unsigned>(lower(c) - 'a' + 10);
    } else {
      return NumError::kSyntax;
    }
    if (d >= base) return NumError::kSyntax;
    // Tested before multiplying, since unsigned overflow would wrap unnoticed. In base 10 with n =
    // 1844674407370955161, a digit 5 gives exactly the 64-bit maximum, while for a digit 6 the
    // bound is one lower and the number is refused.
    if (n > (kMax - d) / base) return NumError::kRange;
    n = n * base + d;
  }
  value = n;
  return NumError::kNone;
}

// A signed 64-bit number as the option syntax allows it; the error is the reason shown
// after the value ("parse error" or "value out of range").
std::optional<std::string_view> parseInt(std::string_view text, int64_t& out) {
  std::string_view s = text;
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  uint64_t magnitude = 0;
  NumError err = parseMagnitude(s, magnitude);
  // Run on the text with its base prefix still in place, because the placement rule depends on it.
  if (err == NumError::kNone && s.find('_') != std::string_view::npos && !underscoresOK(s)) {
    err = NumError::kSyntax;
  }
  if (err == NumError::kSyntax) return "parse error";
  // The magnitude may reach 2^63 only for a negative number.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0);
  if (err == NumError::kRange || magnitude > limit) return "value out of range";
  // Negated as unsigned, where wrapping is defined: a magnitude of 2^63 becomes the smallest
  // int64_t, which negating a signed value could not reach.
  out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return std::nullopt;
}

// Only these exact spellings count; "yes" or "tRUE" gives no value, and Parse reports a parse
// error.
std::optional<bool> parseBool(std::string_view s) {
  for (std::string_view t : {"1", "t", "T", "true", "TRUE", "True"}) {
    if (s == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "false", "FALSE", "False"}) {
    if (s == f) return false;
  }
  return std::nullopt;
}

std::string intText(int64_t v) {
  // The longest text is that of the smallest value, 20 characters with its sign; to_chars adds no
  // terminator.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

}  // namespace

FlagSet::FlagSet(std::string name) : name_(std::move(name)) {}

// The pointers handed out by String, Int and Bool point into this entry, so it must stay at the
// same address for as long as they are used.
Flag& FlagSet::define(std::string_view name, FlagKind kind) {
  auto [it, inserted] = flags_.try_emplace(std::string(name));
  assert(inserted && "option defined twice");
  (void)inserted;
  it->second.name = std::string(name);
  it->second.kind = kind;
  return it->second;
}

std::string* FlagSet::String(std::string_view name, std::string defaultValue) {
  Flag& f = define(name, FlagKind::kString);
  // Copied first because the next line moves from defaultValue. The default is stored apart so
  // that Usage still shows it after parsing has changed the value.
  f.stringValue = defaultValue;
  f.stringDefault = std::move(defaultValue);
  return &f.stringValue;
}

int64_t* FlagSet::Int(std::string_view name, int64_t defaultValue) {
  Flag& f = define(name, FlagKind::kInt);
  f.intValue = f.intDefault = defaultValue;
  return &f.intValue;
}

bool* FlagSet::Bool(std::string_view name, bool defaultValue) {
  Flag& f = define(name, FlagKind::kBool);
  f.boolValue = f.boolDefault = defaultValue;
  return &f.boolValue;
}

// Values are stored as the options are read, so after an error or a help request the options
// before that point keep their new values, while args_ is not touched.
ParseResult FlagSet::Parse(const std::vector<std::string>& args) {
  auto fail = [this](std::string message) {
    ParseResult r;
    r.status = ParseStatus::kError;
    r.exitStatus = 2;
    // Built before message is moved from on the next line.
    r.output = message + "\n" + Usage();
    r.message = std::move(message);
    return r;
  };

  std::size_t i = 0;
  while (i < args.size()) {
    std::string_view arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;  // a file argument, or "-" alone
    std::size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) {  // "--" ends the options and is dropped
        ++i;
        break;
      }
    }
    std::string_view name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      return fail("bad flag syntax: " + std::string(arg));
    }
    // Steps past the option now, so that i already points at a possible separate value.
    ++i;

    bool hasValue = false;
    std::string_view value;
    // Splits at the first "=" only: "-o=a=b" gives "o" the value "a=b", and "-o=" gives it an
    // empty value, which still counts as given.
    if (std::size_t eq = name.find('='); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }

    auto it = flags_.find(name);
    if (it == flags_.end()) {
      // Reached only for undefined names, so a command that defines its own "h" or "help" gets
      // that option instead.
      if (name == "h" || name == "help") {
        ParseResult r;
        r.status = ParseStatus::kHelp;
        r.output = Usage();
        return r;
      }
      return fail("flag provided but not defined: -" + std::string(name));
    }
    Flag& flag = it->second;

    if (flag.kind == FlagKind::kBool) {
      // A boolean does not take the next argument: in "-t false" the option becomes true and
      // "false" is the first file argument. Turning it off needs "-t=false".
      if (!hasValue) {
        flag.boolValue = true;
      } else if (auto b = parseBool(value)) {
        flag.boolValue = *b;
      } else {
        return fail("invalid boolean value " + base::Quote(value) + " for -" + std::string(name) +
                    ": parse error");
      }
    } else {
      if (!hasValue) {
        if (i == args.size()) return fail("flag needs an argument: -" + std::string(name));
        // Taken whatever it looks like, so "-n -5" passes -5 and "-o -x" passes "-x".
        value = args[i++];
      }
      if (flag.kind == FlagKind::kString) {
        flag.stringValue = std::string(value);
      } else {
        // Parsed into a local first, so a rejected number leaves the previous value in place.
        int64_t n = 0;
        if (auto reason = parseInt(value, n)) {
          return fail("invalid value " + base::Quote(value) + " for flag -" + std::string(name) + ": " +
                      std::string(*reason));
        }
        flag.intValue = n;
      }
    }
    // Recorded only once the value was accepted. Giving an option its default value also counts as
    // set, which lets WasSet tell that apart from leaving it out.
    set_.insert(flag.name);
  }
  args_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return ParseResult{};
}

// Returns only when parsing succeeded; a help request ends the process too. std::exit does not
// destroy the local objects of the calling functions, so call this before they hold anything that
// needs cleaning up.
void FlagSet::ParseOrExit(const std::vector<std::string>& args) {
  ParseResult r = Parse(args);
  if (r.status == ParseStatus::kOk) return;
  WriteStderr(r.output);
  std::exit(r.exitStatus);
}

bool FlagSet::WasSet(std::string_view name) const { return set_.find(name) != set_.end(); }

// An empty, zero or false default is left out, so an integer option "n" reads "  -n int (default
// 5)" with default 5 and "  -n int" with default 0.
std::string FlagSet::Usage() const {
  std::string out = "Usage of " + name_ + ":\n";
  for (const auto& [name, flag] : flags_) {
    out.append("  -").append(name);
    switch (flag.kind) {
      case FlagKind::kString:
        out.append(" string");
        if (!flag.stringDefault.empty()) out.append(" (default ").append(base::Quote(flag.stringDefault)).append(")");
        break;
      case FlagKind::kInt:
        out.append(" int");
        if (flag.intDefault != 0) out.append(" (default ").append(intText(flag.intDefault)).append(")");
        break;
      case FlagKind::kBool:
        if (flag.boolDefault) out.append(" (default true)");
        break;
    }
    out.push_back('\n');
  }
  return out;
}

}  // namespace cli
