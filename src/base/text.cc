/*
 * Handles UTF-8 text one character at a time. Quote, TrimSpace, EqualFold and ToLower walk their
 * input with DecodeRune, which consumes at least one byte of any non-empty text, so malformed
 * input cannot stall their loops. Printability, case folding and lower-casing come from sorted
 * range tables in the included file, searched by inRanges and mapRune, while white space is a
 * fixed list. Nothing here keeps state between calls.
 */
#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <span>

namespace base {
namespace {

/// Inclusive range of characters.
struct RuneRange {
  char32_t lo;
  char32_t hi;
};

/// Every `stride`-th character from `lo` to `hi` maps to itself plus `delta`.
struct RuneMapping {
  char32_t lo;
  char32_t hi;
  // Must not be 0, since mapRune divides by it. With lo 0x100, stride 2 and delta 1, 0x102 becomes
  // 0x103 while 0x103 is left alone.
  std::uint8_t stride;
  std::int32_t delta;
};

#include "base/unicode_tables.inc"

constexpr char32_t kReplacement = 0xFFFD;
constexpr char kLowerHex[] = "0123456789abcdef";

bool inRanges(std::span<const RuneRange> table, char32_t r) {
  // Needs a table sorted by `lo` without overlaps: the search finds the first range starting after
  // `r`, so only the one before it can contain `r`.
  auto it = std::upper_bound(table.begin(), table.end(), r,
                             [](char32_t v, const RuneRange& e) { return v < e.lo; });
  return it != table.begin() && r <= std::prev(it)->hi;
}

/// `r` mapped through `table`, or `r` itself when the table does not list it.
char32_t mapRune(std::span<const RuneMapping> table, char32_t r) {
  auto it = std::upper_bound(table.begin(), table.end(), r,
                             [](char32_t v, const RuneMapping& e) { return v < e.lo; });
  if (it == table.begin()) return r;
  const RuneMapping& m = *std::prev(it);
  if (r > m.hi || (r - m.lo) % m.stride != 0) return r;
  // Widened to a signed type because `delta` may be negative and char32_t is unsigned.
  return static_cast<char32_t>(static_cast<std::int64_t>(r) + m.delta);
}

char32_t foldRune(char32_t r) { return mapRune(kFoldRanges, r); }

void appendHex(std::string& out, char32_t v, int digits) {
  // Highest digit first, with leading zeros kept: 0x85 in 4 digits gives 0085.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kLowerHex[(v >> shift) & 0xF];
}

}  // namespace

DecodedRune DecodeRune(std::string_view s) {
  constexpr DecodedRune kInvalid{kReplacement, 1, false};
  // Size 0 cannot advance a loop, so callers test for an empty text before decoding.
  if (s.empty()) return DecodedRune{kReplacement, 0, false};
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) return DecodedRune{b0, 1, true};

  // The lead byte gives the length and the allowed range of the second byte; narrowing
  // that range rejects overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF
  // (F4) with the same check as an ordinary continuation byte.
  std::size_t size = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t r = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2;
    r = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3;
    r = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4;
    r = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return kInvalid;
  }
  // A truncated sequence gives up only its first byte, and decoding resumes at the next one: E2 82
  // followed by "x" yields two invalid bytes, then "x".
  if (s.size() < size) return kInvalid;
  if (byte(1) < lo || byte(1) > hi) return kInvalid;
  // Each continuation byte adds six bits. For D0 B0, the lead leaves 0x10, and 0x10 << 6 | 0x30 is
  // 0x430.
  r = (r << 6) | (byte(1) & 0x3F);
  for (std::size_t i = 2; i < size; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return kInvalid;
    r = (r << 6) | (byte(i) & 0x3F);
  }
  return DecodedRune{r, size, true};
}

void AppendRune(std::string& out, char32_t r) {
  // Surrogates and values past the Unicode range have no valid UTF-8 form, so replacing them keeps
  // the output decodable by DecodeRune.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kReplacement;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    // Checked before the character itself, because an invalid byte also reports U+FFFD and would
    // otherwise be confused with a real one.
    if (!d.valid) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[0]), 2);
    } else if (d.rune == '"' || d.rune == '\\') {
      out += '\\';
      out += static_cast<char>(d.rune);
    } else if (IsPrint(d.rune)) {
      out.append(s.substr(0, d.size));
    } else {
      switch (d.rune) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (d.rune < 0x80) {
            out += "\\x";
            appendHex(out, d.rune, 2);
          } else if (d.rune < 0x10000) {
            out += "\\u";
            appendHex(out, d.rune, 4);
          } else {
            out += "\\U";
            appendHex(out, d.rune, 8);
          }
      }
    }
    s.remove_prefix(d.size);
  }
  out += '"';
  return out;
}

std::string DecimalText(int64_t v, int minDigits) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 24 bytes hold every int64_t
  std::string_view digits(buf, static_cast<std::size_t>(end - buf));
  std::string out;
  // The sign is set aside so that padding counts digits only: -5 with 4 digits becomes "-", "000",
  // "5". Working on the text also avoids negating INT64_MIN, which would overflow.
  if (!digits.empty() && digits[0] == '-') {
    out += '-';
    digits.remove_prefix(1);
  }
  // Compared as int, so a zero or negative `minDigits` simply adds no padding.
  if (static_cast<int>(digits.size()) < minDigits) {
    out.append(static_cast<std::size_t>(minDigits) - digits.size(), '0');
  }
  out += digits;
  return out;
}

bool IsWhiteSpace(char32_t r) {
  switch (r) {
    case 0x0009: case 0x000A: case 0x000B: case 0x000C: case 0x000D:
    case 0x0020: case 0x0085: case 0x00A0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return r >= 0x2000 && r <= 0x200A;
  }
}

bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  return inRanges(kPrintRanges, r);
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    if (!d.valid || !IsWhiteSpace(d.rune)) break;
    s.remove_prefix(d.size);
  }
  while (!s.empty()) {
    // Step back over continuation bytes to the start of the last character (at most 4
    // bytes: a longer tail cannot be one valid character).
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    const DecodedRune d = DecodeRune(s.substr(start));
    // The character must reach exactly to the end. In "x \xa0" the step back lands on the space,
    // which decodes to 1 byte of a 2-byte tail; without the size check the stray byte would be cut
    // off.
    if (!d.valid || d.size != s.size() - start || !IsWhiteSpace(d.rune)) break;
    s.remove_suffix(d.size);
  }
  return s;
}

bool EqualFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    const DecodedRune da = DecodeRune(a);
    const DecodedRune db = DecodeRune(b);
    if (!da.valid || !db.valid) {
      // An invalid byte equals only the same invalid byte.
      if (da.valid != db.valid || a[0] != b[0]) return false;
    } else if (da.rune != db.rune && foldRune(da.rune) != foldRune(db.rune)) {
      return false;
    }
    // Each side advances by its own size, since equal characters can differ in length: the Kelvin
    // sign takes 3 bytes and "k" takes 1.
    a.remove_prefix(da.size);
    b.remove_prefix(db.size);
  }
  // Text left over on one side means the other is only a prefix of it, hence unequal.
  return a.empty() && b.empty();
}

std::string ToLower(std::string_view s) {
  std::string out;
  // Only an estimate, as a mapping can change the byte length.
  out.reserve(s.size());
  while (!s.empty()) {
    const DecodedRune d = DecodeRune(s);
    if (!d.valid) {
      // Copied raw rather than through AppendRune, which would turn the byte into a different
      // character.
      out += s[0];
    } else if (d.rune < 0x80) {
      out += static_cast<char>(d.rune >= 'A' && d.rune <= 'Z' ? d.rune + ('a' - 'A') : d.rune);
    } else {
      AppendRune(out, mapRune(kLowerRanges, d.rune));
    }
    s.remove_prefix(d.size);
  }
  return out;
}

}  // namespace base
