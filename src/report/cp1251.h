#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace report {

/// The character that Windows-1251 byte `b` stands for, or nothing for 0x98, the one byte
/// the code page leaves unassigned. Bytes below 0x80 are ASCII.
std::optional<char32_t> FromCP1251(std::uint8_t b);

/// The Windows-1251 byte for `r`, or nothing when the code page lacks the character.
/// Never gives 0x98.
std::optional<std::uint8_t> ToCP1251(char32_t r);

/// Where converted bytes go: returns the error of the underlying write, if any.
using ByteSink = std::function<base::Result<void>(std::string_view bytes)>;

/// The code-page converter of the CSV output chain: takes UTF-8 text in pieces of any size
/// and passes its Windows-1251 form to a sink through a 4096-byte output block.
///
/// A multi-byte character cut off at the end of a piece is held back and completed with
/// the next piece. Conversion stops at the first character the code page lacks and at the
/// first byte that is not valid UTF-8: everything before it has reached the sink, nothing
/// from it on does, and the error ("encoding: character U+00FC is not supported by
/// windows-1251") is returned. After an error the converter must not be used again.
class CP1251Converter {
 public:
  static constexpr std::size_t kBlockSize = 4096;

  explicit CP1251Converter(ByteSink sink);

  /// Converts `utf8` and passes every complete character on before returning.
  base::Result<void> Write(std::string_view utf8);

  /// Fails when the text ended inside a multi-byte character (bytes are held back).
  base::Result<void> Finish() const;

 private:
  base::Result<void> flushOutput();

  ByteSink sink_;
  std::string held_;  // the start of a character cut off by the end of the last piece
  std::array<char, kBlockSize> out_{};
  std::size_t outLen_ = 0;
};

}  // namespace report
