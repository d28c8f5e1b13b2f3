#include "base/text.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace text_test {
namespace {

/// UTF-8 form of one character, for building inputs.
std::string utf8(char32_t r) {
  std::string s;
  AppendRune(s, r);
  return s;
}

TEST(QuoteTest, EscapesWhatIsNotPrintable) {
  struct Case {
    std::string in;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"a.pdf", R"("a.pdf")"},
      {R"(C:\Users\Ира\sheetprefs.json)", R"("C:\\Users\\Ира\\sheetprefs.json")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x01\x1b\x1f", 4), R"("\x00\x01\x1b\x1f")"},
      {"\x7f", R"("\x7f")"},
      {"Формат А4", R"("Формат А4")"},
      {"\xff\xfe", R"("\xff\xfe")"},
      {"a\xd0", R"("a\xd0")"},                       // truncated two-byte sequence
      {"\xe2\x82x", R"("\xe2\x82x")"},               // truncated three-byte sequence
      {"\xc0\xaf", R"("\xc0\xaf")"},                 // overlong "/"
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},         // encoded surrogate
      {utf8(0xFFFD), "\"\xef\xbf\xbd\""},            // a real U+FFFD is printable
      {utf8(0x200B), R"("\u200b")"},                 // zero width space (Cf)
      {utf8(0x00AD), R"("\u00ad")"},                 // soft hyphen (Cf)
      {utf8(0x0085), R"("\u0085")"},                 // C1 control
      {utf8(0x00A0), R"("\u00a0")"},                 // no-break space (Zs)
      {utf8(0x3000), R"("\u3000")"},                 // ideographic space (Zs)
      {utf8(0x2028), R"("\u2028")"},                 // line separator (Zl)
      {utf8(0xE000), R"("\ue000")"},                 // private use
      {utf8(0x0378), R"("\u0378")"},                 // unassigned
      {utf8(0x1F600), "\"\xf0\x9f\x98\x80\""},       // emoji stays
      {utf8(0xE0001), R"("\U000e0001")"},            // language tag (Cf)
      {utf8(0x10FFFF), R"("\U0010ffff")"},           // noncharacter
      {utf8(0x0301), "\"\xcc\x81\""},                // combining mark (Mn) stays
      {"\xe2\x80\x8b\xff" + utf8(0x44F), "\"\\u200b\\xffя\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "input bytes " << ::testing::PrintToString(c.in));
    EXPECT_EQ(Quote(c.in), c.want);
  }
}

TEST(DecodeRuneTest, AcceptsOnlyShortestValidForms) {
  struct Case {
    std::string in;
    char32_t rune;
    std::size_t size;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", 0xFFFD, 0, false},
      {"A", 'A', 1, true},
      {std::string(1, '\0'), 0, 1, true},
      {"\xc2\x80", 0x80, 2, true},
      {"\xdf\xbf", 0x7FF, 2, true},
      {"\xe0\xa0\x80", 0x800, 3, true},
      {"\xed\x9f\xbf", 0xD7FF, 3, true},
      {"\xee\x80\x80", 0xE000, 3, true},
      {"\xef\xbf\xbf", 0xFFFF, 3, true},
      {"\xf0\x90\x80\x80", 0x10000, 4, true},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4, true},
      {"\xd0\xb0rest", 0x430, 2, true},
      // Overlong forms.
      {"\xc0\x80", 0xFFFD, 1, false},
      {"\xc1\xbf", 0xFFFD, 1, false},
      {"\xe0\x9f\xbf", 0xFFFD, 1, false},
      {"\xf0\x8f\xbf\xbf", 0xFFFD, 1, false},
      // Surrogates.
      {"\xed\xa0\x80", 0xFFFD, 1, false},
      {"\xed\xbf\xbf", 0xFFFD, 1, false},
      // Above U+10FFFF.
      {"\xf4\x90\x80\x80", 0xFFFD, 1, false},
      {"\xf5\x80\x80\x80", 0xFFFD, 1, false},
      {"\xff", 0xFFFD, 1, false},
      // Stray continuation byte and truncated sequences.
      {"\x80", 0xFFFD, 1, false},
      {"\xd0", 0xFFFD, 1, false},
      {"\xe2\x82", 0xFFFD, 1, false},
      {"\xf0\x9f\x98", 0xFFFD, 1, false},
      {"\xe2\x82(", 0xFFFD, 1, false},
      {"\xd0\xd0\xb0", 0xFFFD, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "input bytes " << ::testing::PrintToString(c.in));
    const DecodedRune d = DecodeRune(c.in);
    EXPECT_EQ(static_cast<std::uint32_t>(d.rune), static_cast<std::uint32_t>(c.rune));
    EXPECT_EQ(d.size, c.size);
    EXPECT_EQ(d.valid, c.valid);
  }
}

TEST(AppendRuneTest, RoundTripsEveryValidCharacterAndReplacesTheRest) {
  for (char32_t r = 0; r <= 0x10FFFF; ++r) {
    if (r >= 0xD800 && r <= 0xDFFF) continue;
    std::string s;
    AppendRune(s, r);
    const DecodedRune d = DecodeRune(s);
    if (!d.valid || d.rune != r || d.size != s.size()) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(r);
      break;
    }
  }
  for (char32_t r : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(r));
    EXPECT_EQ(utf8(r), "\xef\xbf\xbd");
  }
}

TEST(TrimSpaceTest, RemovesUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    std::string in;
    std::string want;
  };
  const std::string nbsp = utf8(0xA0), ideo = utf8(0x3000), nel = utf8(0x85), zwsp = utf8(0x200B);
  const std::vector<Case> cases = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  -f json  ", "-f json"},
      {ideo + "А4" + ideo, "А4"},
      {nel + "x" + nel, "x"},
      {nbsp + " a b " + nbsp, "a b"},
      {utf8(0x1680) + utf8(0x2000) + utf8(0x200A) + "x" + utf8(0x2028) + utf8(0x2029) +
           utf8(0x202F) + utf8(0x205F),
       "x"},
      {zwsp + "x" + zwsp, zwsp + "x" + zwsp},        // U+200B is not white space
      {" \xff ", "\xff"},                            // an invalid byte is not white space
      {"x \xa0", "x \xa0"},                          // a lone NBSP tail byte stays
      {"\xc2 x", "\xc2 x"},
      {"я ", "я"},
      {"a" + nbsp, "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "input bytes " << ::testing::PrintToString(c.in));
    EXPECT_EQ(TrimSpace(c.in), c.want);
  }
}

TEST(DecimalTextTest, PadsWithZerosToTheWidthAndNeverCuts) {
  struct Case {
    int64_t v;
    int minDigits;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0, 1, "0"},
      {7, 4, "0007"},
      {1234, 4, "1234"},
      {12345, 4, "12345"},
      {-5, 4, "-0005"},
      {INT64_MAX, 1, "9223372036854775807"},
      {INT64_MIN, 1, "-9223372036854775808"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.v << " width " << c.minDigits);
    EXPECT_EQ(DecimalText(c.v, c.minDigits), c.want);
  }
}

TEST(IsWhiteSpaceTest, MatchesTheWhiteSpaceProperty) {
  const std::vector<char32_t> space = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0,
                                       0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029,
                                       0x202F, 0x205F, 0x3000};
  const std::vector<char32_t> not_space = {0x08, 0x0E, 0x1C, 0x1F, 0x21, 0x84, 0x180E,
                                           0x200B, 0x2060, 0xFEFF, 0xFFFD};
  for (char32_t r : space) {
    EXPECT_TRUE(IsWhiteSpace(r)) << "U+" << std::hex << static_cast<std::uint32_t>(r);
  }
  for (char32_t r : not_space) {
    EXPECT_FALSE(IsWhiteSpace(r)) << "U+" << std::hex << static_cast<std::uint32_t>(r);
  }
}

TEST(EqualFoldTest, ComparesUnderSimpleCaseFolding) {
  struct Case {
    std::string a;
    std::string b;
    bool want;
  };
  const std::vector<Case> cases = {
      {"", "", true},
      {"inAcc", "INACC", true},
      {"inAcc", "inacc", true},
      {"inAcc", "inAc", false},
      {"inAcc", "inAccc", false},
      {"А4", "а4", true},                            // Cyrillic A
      {"А4", "A4", false},                           // Cyrillic vs Latin A
      {"Ёлка", "ёЛКА", true},
      {utf8(0x212A), "k", true},                     // Kelvin sign
      {utf8(0x212A), "K", true},
      {utf8(0x017F), "s", true},                     // long s
      {utf8(0x00DF), utf8(0x1E9E), true},            // sharp s and capital sharp s
      {utf8(0x00DF), "ss", false},                   // full folding is not used
      {utf8(0x03C2), utf8(0x03A3), true},            // final sigma and capital sigma
      {utf8(0x0130), "i", false},                    // dotted capital I has no simple fold
      {"\xff", "\xff", true},
      {"\xff", "\xfe", false},
      {"\xff", utf8(0xFFFD), false},
      {"a\xff", "A\xff", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << ::testing::PrintToString(c.a) << " vs "
                                    << ::testing::PrintToString(c.b));
    EXPECT_EQ(EqualFold(c.a, c.b), c.want);
    EXPECT_EQ(EqualFold(c.b, c.a), c.want);
  }
}

TEST(ToLowerTest, MapsEachCharacterToItsSimpleLowerCase) {
  struct Case {
    std::string in;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"SF", "sf"},
      {" Split-Ranges ", " split-ranges "},
      {"ФОРМАТ Ё", "формат ё"},
      {"ΣΑΣ", "σασ"},                                // no final-sigma context rule
      {utf8(0x0130), "i"},                           // simple mapping: no combining dot
      {utf8(0x212A), "k"},
      {utf8(0x1E9E), utf8(0x00DF)},
      {utf8(0x00DF), utf8(0x00DF)},                  // no upper-to-lower change
      {utf8(0x10400), utf8(0x10428)},                // Deseret
      {"A\xff" "B\xd0", "a\xff" "b\xd0"},       // invalid bytes kept as they are
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "input bytes " << ::testing::PrintToString(c.in));
    EXPECT_EQ(ToLower(c.in), c.want);
  }
}

/// Reads a semicolon-separated UCD file; returns false when it is not installed.
bool readUcd(const std::string& name, std::vector<std::vector<std::string>>& rows) {
  std::ifstream in("/usr/share/unicode/" + name);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, ';')) {
      const auto t = TrimSpace(field);
      fields.emplace_back(t);
    }
    rows.push_back(std::move(fields));
  }
  return true;
}

char32_t hex(const std::string& s) { return static_cast<char32_t>(std::stoul(s, nullptr, 16)); }

// The generated tables are checked against the data they were made from, character by
// character, wherever the Unicode data files are installed.
TEST(UnicodeTablesTest, AgreeWithTheUnicodeDataFiles) {
  std::vector<std::vector<std::string>> data, folding;
  if (!readUcd("UnicodeData.txt", data) || !readUcd("CaseFolding.txt", folding)) {
    GTEST_SKIP() << "Unicode data files are not installed";
  }
  // Indexed by code point: the general category's first letter (0 when unassigned),
  // the simple lower-case mapping and the simple folding (each character itself when none).
  std::vector<char> category(0x110000, 0);
  std::vector<char32_t> lower(0x110000), fold(0x110000);
  for (char32_t r = 0; r < 0x110000; ++r) lower[r] = fold[r] = r;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const auto& f = data[i];
    ASSERT_GE(f.size(), 14u);
    const char32_t cp = hex(f[0]);
    if (f[1].ends_with(", First>")) {
      const char32_t last = hex(data[++i][0]);
      for (char32_t r = cp; r <= last; ++r) category[r] = f[2][0];
      continue;
    }
    category[cp] = f[2][0];
    if (!f[13].empty()) lower[cp] = hex(f[13]);
  }
  for (const auto& f : folding) {
    if (f[1] == "C" || f[1] == "S") fold[hex(f[0])] = hex(f[2]);
  }

  auto foldOf = [&](char32_t r) { return r < fold.size() ? fold[r] : r; };
  int failures = 0;
  for (char32_t r = 0; r <= 0x10FFFF && failures < 10; ++r) {
    if (r >= 0xD800 && r <= 0xDFFF) continue;
    const bool print =
        r == ' ' || (category[r] != 0 && std::string_view("LMNPS").find(category[r]) != std::string_view::npos);
    bool ok = IsPrint(r) == print;
    if (r >= 0x20000) {
      // Nothing above the first two planes has a case; checking that here keeps the
      // string checks below to the characters where they matter.
      ok &= lower[r] == r && fold[r] == r;
    } else {
      const std::string s = utf8(r);
      ok &= ToLower(s) == utf8(lower[r]);
      // Neighbours catch a table entry whose range or stride is off by one.
      for (char32_t t : {fold[r], char32_t(r + 1), char32_t(r - 1)}) {
        if (r == 0 && t == r - 1) continue;
        ok &= EqualFold(s, utf8(t)) == (fold[r] == foldOf(t));
      }
    }
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(r);
    }
  }
}

}  // namespace
}  // namespace text_test
}  // namespace base
