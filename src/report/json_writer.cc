/*
 * Builds an indented JSON text in memory. The writer keeps a stack of open objects and arrays,
 * each with its closing bracket and a count of its entries, and from these it places commas, line
 * breaks and two spaces of indent per level. A value goes either straight after a key or on a new
 * line of its own. Numbers that JSON cannot express do not stop the writing: the first such error
 * is kept and returned by Finish in place of the text.
 */
#include "report/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/text.h"

namespace report {

void appendJSONString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '<':
        case '>':
        case '&':
          // Escaped so that a report pasted into a web page cannot open a tag.
          out.append("\\u00").push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
          break;
        default:
          if (c < 0x20) {
            out.append("\\u00").push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
          } else {
            out.push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    base::DecodedRune d = base::DecodeRune(s.substr(i));
    if (!d.valid) {
      out.append("\\ufffd");
    } else if (d.rune == 0x2028 || d.rune == 0x2029) {
      // Line separators end a line in JavaScript source.
      out.append(d.rune == 0x2028 ? "\\u2028" : "\\u2029");
    } else {
      out.append(s.substr(i, d.size));
    }
    // Moves on by the decoder's size for malformed input too, so the loop needs that size to be at
    // least 1.
    i += d.size;
  }
  out.push_back('"');
}

base::Result<std::string> formatJSONNumber(double v) {
  if (std::isnan(v)) return base::Fail("json: unsupported value: NaN");
  if (std::isinf(v)) return base::Fail(v > 0 ? "json: unsupported value: +Inf"
                                             : "json: unsupported value: -Inf");
  if (v == 0) return std::string("0");  // also for -0

  // The shortest round-trip digits come from to_chars in scientific form ("1.2345e+20");
  // the layout is then ECMAScript's Number::toString. (to_chars' own fixed form would
  // print every digit of a large value's exact binary expansion.)
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (ec != std::errc()) return base::Fail("json: cannot format number");
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string text;
  if (sci.front() == '-') {
    text.push_back('-');
    sci.remove_prefix(1);
  }
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  int exp10 = 0;
  // from_chars does not accept a leading plus sign, so it is stepped over; a minus sign is left
  // for it to read.
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp10);

  const int k = static_cast<int>(digits.size());
  // 1.2345e+20 has digits 12345, so k is 5 and n is 21.
  const int n = exp10 + 1;  // the decimal point stands after n digits
  // A whole number, filled up with zeros: 1.2345e+20 gets 16 of them. From 1e21 on, n is 22 and
  // the exponent form is used.
  if (k <= n && n <= 21) {
    text.append(digits).append(static_cast<std::size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    // The point falls inside the digits: 12.5 has digits 125 and n = 2.
    text.append(digits, 0, static_cast<std::size_t>(n)).push_back('.');
    text.append(digits, static_cast<std::size_t>(n));
  } else if (-6 < n && n <= 0) {
    // Small values down to 1e-6, where n is -5 and five zeros follow the point. For 1.5e-7 n is
    // -6, which gives "1.5e-7" below.
    text.append("0.").append(static_cast<std::size_t>(-n), '0').append(digits);
  } else {
    text.push_back(digits[0]);
    if (k > 1) text.append(".").append(digits, 1);
    text.append(n - 1 < 0 ? "e-" : "e+").append(std::to_string(std::abs(n - 1)));
  }
  return text;
}

void JSONWriter::newline(std::size_t depth) {
  out_.push_back('\n');
  out_.append(2 * depth, ' ');
}

// Called before each value. After a key the comma and indent are already written, so only the flag
// is cleared; in an array the value counts itself and starts its own line.
void JSONWriter::beginValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (levels_.empty()) return;  // the top-level value
  Level& level = levels_.back();
  if (level.count++ > 0) out_.push_back(',');
  newline(levels_.size());
}

void JSONWriter::begin(char open, char close) {
  beginValue();
  out_.push_back(open);
  levels_.push_back(Level{close});
}

// Needs an open level, and writes the bracket stored when that level was opened. The level is
// removed first, so the bracket is indented like the line that opened it; an empty container stays
// on one line as {} or [].
void JSONWriter::end() {
  Level level = levels_.back();
  levels_.pop_back();
  if (level.count > 0) newline(levels_.size());
  out_.push_back(level.close);
}

void JSONWriter::BeginObject() { begin('{', '}'); }
void JSONWriter::EndObject() { end(); }
void JSONWriter::BeginArray() { begin('[', ']'); }
void JSONWriter::EndArray() { end(); }

// Counts the member here, not at its value, and needs an open level. The flag makes the next
// value, or the opening bracket of a nested one, follow on the same line.
void JSONWriter::Key(std::string_view key) {
  Level& level = levels_.back();
  if (level.count++ > 0) out_.push_back(',');
  newline(levels_.size());
  appendJSONString(out_, key);
  out_.append(": ");
  afterKey_ = true;
}

void JSONWriter::String(std::string_view s) {
  beginValue();
  appendJSONString(out_, s);
}

void JSONWriter::Int(std::int64_t v) {
  beginValue();
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 24 bytes hold every 64-bit value
  out_.append(buf, end);
}

void JSONWriter::Double(double v) {
  beginValue();
  auto text = formatJSONNumber(v);
  if (!text) {
    // Later errors do not replace the first one.
    if (!error_) error_ = text.error();
    out_.append("null");  // keeps the text well formed; it is never written
    return;
  }
  out_.append(*text);
}

void JSONWriter::Null() {
  beginValue();
  out_.append("null");
}

void JSONWriter::StringMember(std::string_view key, std::string_view s) {
  Key(key);
  String(s);
}

void JSONWriter::IntMember(std::string_view key, std::int64_t v) {
  Key(key);
  Int(v);
}

void JSONWriter::DoubleMember(std::string_view key, double v) {
  Key(key);
  Double(v);
}

// An absent list becomes null, while a present but empty one becomes [].
void JSONWriter::StringList(const std::optional<std::vector<std::string>>& list) {
  if (!list) {
    Null();
    return;
  }
  BeginArray();
  for (const std::string& s : *list) String(s);
  EndArray();
}

// Moves the text out of the writer, so this is the last call to make on it.
base::Result<std::string> JSONWriter::Finish() {
  if (error_) return std::unexpected(*error_);
  out_.push_back('\n');
  return std::move(out_);
}

}  // namespace report
