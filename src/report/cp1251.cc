#include "report/cp1251.h"

#include <cstdio>
#include <utility>

#include "base/text.h"

namespace report {
namespace {

// The published Windows-1251 table for bytes 0x80 to 0xBF; 0 marks 0x98, which is
// unassigned. Bytes 0xC0 to 0xFF are А to я (U+0410 to U+044F) in order.
constexpr std::array<char32_t, 64> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
};

constexpr char32_t kCyrillicA = 0x0410;  // byte 0xC0
constexpr char32_t kCyrillicYa = 0x044F;  // byte 0xFF

// Whether `s` starts with a whole UTF-8 sequence or with bytes that can no longer become
// one; false only for the valid beginning of a character that the next piece completes.
bool fullRune(std::string_view s) {
  if (s.empty()) return false;
  auto lead = static_cast<unsigned char>(s[0]);
  std::size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead < 0xC2 || lead > 0xF4) return true;  // ASCII or never a lead byte
  if (lead < 0xE0) {
    need = 2;
  } else if (lead < 0xF0) {
    need = 3;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else {
    need = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  }
  if (s.size() >= need) return true;
  if (s.size() > 1) {
    auto b = static_cast<unsigned char>(s[1]);
    if (b < lo || b > hi) return true;
  }
  if (s.size() > 2) {
    auto b = static_cast<unsigned char>(s[2]);
    if (b < 0x80 || b > 0xBF) return true;
  }
  return false;
}

base::Error unsupportedRune(char32_t r) {
  char text[80];
  std::snprintf(text, sizeof text, "encoding: character U+%04X is not supported by windows-1251",
                static_cast<unsigned>(r));
  return base::MakeError(text);
}

base::Error invalidByte(unsigned char b) {
  char text[80];
  std::snprintf(text, sizeof text,
                "encoding: invalid UTF-8 byte 0x%02X is not supported by windows-1251", b);
  return base::MakeError(text);
}

}  // namespace

std::optional<char32_t> FromCP1251(std::uint8_t b) {
  if (b < 0x80) return b;
  if (b >= 0xC0) return kCyrillicA + (b - 0xC0);
  char32_t r = kHigh[b - 0x80];
  if (r == 0) return std::nullopt;
  return r;
}

std::optional<std::uint8_t> ToCP1251(char32_t r) {
  if (r < 0x80) return static_cast<std::uint8_t>(r);
  if (r >= kCyrillicA && r <= kCyrillicYa) return static_cast<std::uint8_t>(0xC0 + (r - kCyrillicA));
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == r && r != 0) return static_cast<std::uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

CP1251Converter::CP1251Converter(ByteSink sink) : sink_(std::move(sink)) {}

base::Result<void> CP1251Converter::flushOutput() {
  if (outLen_ == 0) return {};
  std::string_view block(out_.data(), outLen_);
  outLen_ = 0;
  return sink_(block);
}

base::Result<void> CP1251Converter::Write(std::string_view utf8) {
  // Converts the character at the front of `s` into the output block; the error names
  // the character or the invalid byte, after the bytes before it have been passed on.
  auto convertOne = [this](std::string_view s) -> base::Result<std::size_t> {
    base::DecodedRune d = base::DecodeRune(s);
    std::optional<std::uint8_t> byte;
    if (d.valid) byte = ToCP1251(d.rune);
    if (!byte) {
      base::Error err = d.valid ? unsupportedRune(d.rune)
                                : invalidByte(static_cast<unsigned char>(s[0]));
      if (auto flushed = flushOutput(); !flushed) return std::unexpected(flushed.error());
      return std::unexpected(std::move(err));
    }
    out_[outLen_++] = static_cast<char>(*byte);
    if (outLen_ == out_.size()) {
      if (auto flushed = flushOutput(); !flushed) return std::unexpected(flushed.error());
    }
    return d.size;
  };

  std::size_t i = 0;
  if (!held_.empty()) {
    while (!fullRune(held_) && i < utf8.size()) held_.push_back(utf8[i++]);
    if (!fullRune(held_)) return {};  // the piece ended before the character did
    auto done = convertOne(held_);
    if (!done) return std::unexpected(done.error());
    held_.clear();
  }
  while (i < utf8.size()) {
    std::string_view rest = utf8.substr(i);
    if (!fullRune(rest)) {
      held_.assign(rest);
      break;
    }
    auto done = convertOne(rest);
    if (!done) return std::unexpected(done.error());
    i += *done;
  }
  return flushOutput();
}

base::Result<void> CP1251Converter::Finish() const {
  if (held_.empty()) return {};
  return std::unexpected(invalidByte(static_cast<unsigned char>(held_[0])));
}

}  // namespace report
