/*
 * Checks the Windows-1251 table and the streaming converter built on it. The table is compared
 * byte by byte with the decoder of the operating system, reached through the Win32 API or iconv,
 * and the reverse lookup is then checked against the table itself, so the two directions cannot
 * drift apart. The converter tests feed text in pieces and collect what the sink receives together
 * with the error text. They pin which bytes get out before an error, how a character cut between
 * pieces is joined, and how large output is split into blocks.
 */
#include "report/cp1251.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace report {
namespace cp1251_test {
namespace {

// The system's own Windows-1251 decoder for one byte: the character, or nothing when it
// rejects the byte. Null when the system has no such converter.
using SystemDecoder = std::function<std::optional<char32_t>(unsigned char)>;

#ifdef _WIN32
// GetCPInfo serves as the test for whether code page 1251 is installed. The null result becomes an
// empty function, which the caller sees as false and skips on.
SystemDecoder systemDecoder() {
  CPINFO info;
  if (!GetCPInfo(1251, &info)) return nullptr;
  return [](unsigned char b) -> std::optional<char32_t> {
    const char in = static_cast<char>(b);
    wchar_t out[2] = {};
    // Every character of the code page is one UTF-16 unit.
    if (MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &in, 1, out, 2) != 1) return std::nullopt;
    return static_cast<char32_t>(out[0]);
  };
}
#else
// Two names are tried because iconv implementations differ in which they know. Little-endian
// output is named explicitly, so the bytes can be put together the same way on any host and no
// byte order mark is expected.
SystemDecoder systemDecoder() {
  iconv_t cd = iconv_open("UTF-32LE", "WINDOWS-1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("UTF-32LE", "CP1251");
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  // std::function needs a copyable callable, so the descriptor is shared: iconv_close runs once,
  // when the last copy of the lambda is gone.
  std::shared_ptr<void> handle(cd, [](void* h) { iconv_close(static_cast<iconv_t>(h)); });
  return [handle](unsigned char b) -> std::optional<char32_t> {
    iconv_t conv = static_cast<iconv_t>(handle.get());
    char in[1] = {static_cast<char>(b)};
    char out[8] = {};
    char* inp = in;
    char* outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(conv, nullptr, nullptr, nullptr, nullptr);  // reset the state
    if (iconv(conv, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) return std::nullopt;
    // Exactly one UTF-32 unit must come out; any other length counts as a rejected byte.
    if (sizeof out - outLeft != 4) return std::nullopt;
    // The step through unsigned char prevents sign extension of bytes from 0x80 up. Byte 0xC0
    // decodes to 10 04 00 00, which gives 0x10 | 0x04 << 8 = U+0410.
    auto u = [&](int i) { return static_cast<char32_t>(static_cast<unsigned char>(out[i])); };
    return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
  };
}
#endif

TEST(CP1251Test, TableMatchesTheSystemConverterForEveryByte) {
  const SystemDecoder decode = systemDecoder();
  if (!decode) GTEST_SKIP() << "the system has no Windows-1251 converter";
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << b);
    std::optional<char32_t> ours = FromCP1251(static_cast<std::uint8_t>(b));
    std::optional<char32_t> theirs = decode(static_cast<unsigned char>(b));
    // Handled before the system's answer is looked at, since converters may differ on this byte.
    if (b == 0x98) {
      // Unassigned in the published table; should a converter map it, ours still does not.
      EXPECT_FALSE(ours.has_value());
      continue;
    }
    ASSERT_TRUE(theirs.has_value());
    EXPECT_EQ(ours, theirs);
  }
}

TEST(CP1251Test, EncodingIsTheInverseOfTheTableAndNeverGives0x98) {
  int mapped = 0;
  // Tries each value up to U+10000, surrogates included, then one in 0x1000 above it, which keeps
  // the loop short where no character of the code page lies.
  for (char32_t r = 0; r <= 0x10FFFF; r += (r < 0x10000 ? 1 : 0x1000)) {
    std::optional<std::uint8_t> b = ToCP1251(r);
    if (!b) continue;
    ++mapped;
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(r));
    EXPECT_NE(*b, 0x98);
    EXPECT_EQ(FromCP1251(*b), std::optional<char32_t>(r));
  }
  // The round trip above forces different characters onto different bytes, so a count of 255 with
  // 0x98 excluded means that no byte is left out.
  EXPECT_EQ(mapped, 255);  // every byte but 0x98 has exactly one character
}

// A converter over a string, with the pieces handed to it one by one.
struct Converted {
  std::string bytes;
  std::string error;  // empty on success
};

// Stops at the first failed Write, because the converter must not be used after an error; `bytes`
// then holds just what reached the sink before it.
Converted convert(const std::vector<std::string>& pieces) {
  Converted c;
  CP1251Converter conv([&c](std::string_view b) -> base::Result<void> {
    c.bytes.append(b);
    return {};
  });
  for (const std::string& piece : pieces) {
    auto r = conv.Write(piece);
    if (!r) {
      c.error = r.error().message;
      return c;
    }
  }
  // Reached only when each piece was accepted, so an error here means the text ended inside a
  // character.
  if (auto r = conv.Finish(); !r) c.error = r.error().message;
  return c;
}

// The malformed cases report the lead byte of the bad sequence: 0xC3 followed by "(" names 0xC3,
// and ED A0 80, which would encode a surrogate, names 0xED. In "end\xD0" the lone lead byte could
// still be completed, so the error comes from Finish and not from Write.
TEST(CP1251Test, ConvertsUntilTheFirstCharacterItCannotWrite) {
  struct Case {
    std::string in;
    std::string bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"A4;3;210", "A4;3;210", ""},
      {"Аяяя", "\xC0\xFF\xFF\xFF", ""},
      {"Ёё № € — «»\u00A0", "\xA8\xB8 \xB9 \x88 \x97 \xAB\xBB\xA0", ""},
      {"Grün.pdf", "Gr", "encoding: character U+00FC is not supported by windows-1251"},
      {"a\u00E9b", "a", "encoding: character U+00E9 is not supported by windows-1251"},
      {"x\uFFFD", "x", "encoding: character U+FFFD is not supported by windows-1251"},
      {"ok\U0001F600", "ok", "encoding: character U+1F600 is not supported by windows-1251"},
      {"ab\xFFяя", "ab", "encoding: invalid UTF-8 byte 0xFF is not supported by windows-1251"},
      {"ab\xC3(", "ab", "encoding: invalid UTF-8 byte 0xC3 is not supported by windows-1251"},
      {"\xED\xA0\x80", "", "encoding: invalid UTF-8 byte 0xED is not supported by windows-1251"},
      {"end\xD0", "end", "encoding: invalid UTF-8 byte 0xD0 is not supported by windows-1251"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    Converted got = convert({c.in});
    EXPECT_EQ(got.bytes, c.bytes);
    EXPECT_EQ(got.error, c.error);
  }
}

TEST(CP1251Test, CharacterCutBetweenPiecesIsCompletedWithTheNextPiece) {
  const std::string text = "Ая—€x№";  // two- and three-byte characters
  const Converted whole = convert({text});
  ASSERT_EQ(whole.error, "");
  // Tries each pair of byte positions. With cut == cut2 the middle piece is empty, which must not
  // disturb held bytes. With cuts at 5 and 6 the three bytes of the dash, at offsets 4 to 6,
  // arrive in three separate pieces.
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    for (std::size_t cut2 = cut; cut2 < text.size(); ++cut2) {
      SCOPED_TRACE(testing::Message() << "cuts at " << cut << " and " << cut2);
      Converted got = convert({text.substr(0, cut), text.substr(cut, cut2 - cut),
                               text.substr(cut2)});
      EXPECT_EQ(got.bytes, whole.bytes);
      EXPECT_EQ(got.error, "");
    }
  }
  // A cut-off character that the next piece does not complete is an error at its lead byte.
  Converted bad = convert({"a\xE2\x80", "b"});
  EXPECT_EQ(bad.bytes, "a");
  EXPECT_EQ(bad.error, "encoding: invalid UTF-8 byte 0xE2 is not supported by windows-1251");
}

TEST(CP1251Test, OutputLargerThanOneBlockReachesTheSinkWhole) {
  std::string text;
  // Each pair is three bytes of UTF-8 but two of output, so the block limit is shown to count
  // converted bytes.
  for (int i = 0; i < 3000; ++i) text += "Яz";  // 6000 output bytes
  std::vector<std::size_t> blocks;
  std::string out;
  CP1251Converter conv([&](std::string_view b) -> base::Result<void> {
    blocks.push_back(b.size());
    out.append(b);
    return {};
  });
  ASSERT_TRUE(conv.Write(text).has_value());
  ASSERT_EQ(out.size(), 6000u);
  EXPECT_EQ(out.substr(0, 4), "\xDFz\xDFz");
  // The 1904 bytes after the full block arrive although Finish is not called: Write empties its
  // output block before it returns.
  EXPECT_EQ(blocks, (std::vector<std::size_t>{4096, 6000 - 4096}));
}

// Three bytes do not fill a block, so the failure shows up in this Write only because it passes
// its output on before returning.
TEST(CP1251Test, SinkFailureIsReturned) {
  CP1251Converter conv([](std::string_view) -> base::Result<void> {
    return base::Fail("write r.csv: no space left on device");
  });
  auto r = conv.Write("abc");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "write r.csv: no space left on device");
}

}  // namespace
}  // namespace cp1251_test
}  // namespace report
