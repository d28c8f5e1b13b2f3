#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace report {

// The JSON text form of the reports: UTF-8 without a byte order mark, LF line ends, two
// spaces of indentation per level, every member and element on a line of its own, ": "
// between key and value, [] and {} for empty containers, one LF after the closing brace.

/// Appends `s` as a JSON string: quotation mark and backslash escaped, control characters
/// as \b \f \n \r \t or \u00xx, <, >, & as \u003c, \u003e, \u0026, U+2028 and U+2029 as
/// \u2028 and \u2029, and every byte that is not part of valid UTF-8 as \ufffd. Everything
/// else, Cyrillic included, stays as it is.
void appendJSONString(std::string& out, std::string_view s);

/// The ECMAScript Number-to-String text of `v`: the shortest decimal that reads back as
/// `v`, plain from 1e-6 up to but not including 1e21 (210, 12.5, 0.06), exponent form
/// outside it (1e+21, 1e-7, 1.5e-7); -0 is "0". Fails for a NaN or an infinite value.
base::Result<std::string> formatJSONNumber(double v);

/// Builds one JSON value as text in memory, so that nothing is written when encoding
/// fails. Callers nest Begin/End calls correctly and call Key before every member value;
/// the first failure (a non-finite real) is kept and returned by Finish.
class JSONWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  /// The key of the next object member.
  void Key(std::string_view key);

  void String(std::string_view s);
  void Int(std::int64_t v);
  void Double(double v);
  void Null();
  /// An object member: Key, then the value.
  void StringMember(std::string_view key, std::string_view s);
  void IntMember(std::string_view key, std::int64_t v);
  void DoubleMember(std::string_view key, double v);

  /// An array of strings, or null when `list` is absent.
  void StringList(const std::optional<std::vector<std::string>>& list);

  /// The whole text followed by one LF, or the first encoding error.
  base::Result<std::string> Finish();

 private:
  struct Level {
    char close;
    int count = 0;
  };
  void beginValue();
  void begin(char open, char close);
  void end();
  void newline(std::size_t depth);

  std::string out_;
  std::vector<Level> levels_;
  bool afterKey_ = false;
  std::optional<base::Error> error_;
};

}  // namespace report
