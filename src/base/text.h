#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

/// One UTF-8 character decoded from the front of a text.
struct DecodedRune {
  char32_t rune = 0;   ///< U+FFFD when `valid` is false
  std::size_t size = 0;  ///< bytes taken: 1 for an invalid byte, 0 only for an empty text
  bool valid = false;
};

/// Decodes the first character of `s`. An invalid or truncated sequence, an overlong form,
/// a surrogate or a value above U+10FFFF takes one byte and is reported invalid.
DecodedRune DecodeRune(std::string_view s);

/// Appends the UTF-8 form of `r` to `out`.
void AppendRune(std::string& out, char32_t r);

/// `s` in double quotes with escapes, as a program's messages quote a name: printable
/// characters (Cyrillic included) stay; \a \b \f \n \r \t \v, \\ and \" use their short
/// forms; other characters as \x.. (below 0x80 and invalid bytes), \u.... or \U.........
std::string Quote(std::string_view s);

/// `v` in decimal, padded with leading zeros to at least `minDigits` digits (a minus sign
/// goes in front of the zeros): DecimalText(7, 4) is "0007", DecimalText(12345, 4) "12345".
std::string DecimalText(int64_t v, int minDigits = 1);

/// Whether `r` has the Unicode White_Space property.
bool IsWhiteSpace(char32_t r);

/// Whether Quote leaves `r` as it is (letters, marks, numbers, punctuation, symbols and
/// the ASCII space).
bool IsPrint(char32_t r);

/// `s` without leading and trailing Unicode White_Space.
std::string_view TrimSpace(std::string_view s);

/// Whether `a` and `b` are equal under Unicode simple case folding ("А4" equals "а4").
bool EqualFold(std::string_view a, std::string_view b);

/// `s` with every character mapped to its simple lower-case form.
std::string ToLower(std::string_view s);

}  // namespace base
