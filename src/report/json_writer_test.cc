/*
 * Pins the JSON text at three levels: string escaping, number formatting, and nesting with error
 * handling in JSONWriter. The first two levels run free functions over tables of input and
 * expected text, with SCOPED_TRACE naming the row that failed. The writer tests make Begin, Key,
 * value and End calls in nested order and judge only what Finish returns, since text and error
 * both come out there.
 */
#include "report/json_writer.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace report {
namespace json_writer_test {
namespace {

TEST(JsonStringTest, EscapesWhatJsonAndWebPagesNeed) {
  struct Case {
    std::string in;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"plain text", R"("plain text")"},
      {"a\"b\\c/d'e", R"("a\"b\\c/d'e")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"<b>&amp;", R"("\u003cb\u003e\u0026amp;")"},
      {"a\u2028b\u2029", R"("a\u2028b\u2029")"},
      {"Формат А3 № 5 — €", "\"Формат А3 № 5 — €\""},
      {"ok\uFFFD", "\"ok\uFFFD\""},  // a real replacement character stays as it is
      {"bad\xff\xfe!", R"("bad\ufffd\ufffd!")"},
      {"\xC3(", R"("\ufffd(")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // an encoded surrogate
      {"cut\xE2\x82", R"("cut\ufffd\ufffd")"},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::string got;
    appendJSONString(got, c.in);
    EXPECT_EQ(got, c.want);
  }
}

TEST(JsonNumberTest, ShortestRoundTripInEcmaScriptForm) {
  // Neighbouring doubles fix both switches of notation: 0.000001 is plain and the double below it
  // has an exponent, 999999999999999900000 is plain and 1e21 is not. The sum 0.1 + 0.2 needs 17
  // digits to read back as the same double.
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0"},
      {-0.0, "0"},
      {210, "210"},
      {-1.5, "-1.5"},
      {12.5, "12.5"},
      {0.06, "0.06"},
      {0.1 + 0.2, "0.30000000000000004"},
      {29.7, "29.7"},
      {0.000001, "0.000001"},
      {9.999999999999997e-7, "9.999999999999997e-7"},  // the double below 1e-6
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-1e-10, "-1e-10"},
      {5e-324, "5e-324"},
      {1e20, "100000000000000000000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {999999999999999900000.0, "999999999999999900000"},  // the double below 1e21
      {-123.456, "-123.456"},
      {1.5e-6, "0.0000015"},
      {1e21, "1e+21"},
      {-1.5e300, "-1.5e+300"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& [v, want] : cases) {
    SCOPED_TRACE(want);
    auto got = formatJSONNumber(v);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, want);
  }
}

TEST(JsonNumberTest, NonFiniteValuesFail) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, std::string>> cases = {
      {std::numeric_limits<double>::quiet_NaN(), "json: unsupported value: NaN"},
      {inf, "json: unsupported value: +Inf"},
      {-inf, "json: unsupported value: -Inf"},
  };
  for (const auto& [v, want] : cases) {
    SCOPED_TRACE(want);
    auto got = formatJSONNumber(v);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, want);
  }
}

// An absent list gives null but a present, empty one gives [], so the two must not be merged.
TEST(JsonWriterTest, IndentsNestedValuesAndKeepsEmptyOnesOnOneLine) {
  JSONWriter w;
  w.BeginObject();
  w.StringMember("mode", "split-ranges");
  w.Key("source_files");
  w.StringList(std::nullopt);
  w.Key("names");
  w.StringList(std::vector<std::string>{"a.pdf", "b.pdf"});
  w.Key("none");
  w.StringList(std::vector<std::string>{});
  w.Key("empty");
  w.BeginObject();
  w.EndObject();
  w.Key("items");
  w.BeginArray();
  w.BeginObject();
  w.IntMember("n", -3);
  w.DoubleMember("x", 0.5);
  w.EndObject();
  w.BeginArray();
  w.EndArray();
  w.Null();
  w.EndArray();
  w.EndObject();
  auto text = w.Finish();
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, R"({
  "mode": "split-ranges",
  "source_files": null,
  "names": [
    "a.pdf",
    "b.pdf"
  ],
  "none": [],
  "empty": {},
  "items": [
    {
      "n": -3,
      "x": 0.5
    },
    [],
    null
  ]
}
)");
}

TEST(JsonWriterTest, NonFiniteRealAnywhereFailsTheWholeValue) {
  JSONWriter w;
  w.BeginObject();
  // The infinity comes first and the NaN second, so the expected +Inf message shows that a later
  // failure does not replace the first.
  w.DoubleMember("a", std::numeric_limits<double>::infinity());
  w.DoubleMember("b", std::numeric_limits<double>::quiet_NaN());
  w.EndObject();
  auto text = w.Finish();
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().message, "json: unsupported value: +Inf");
}

}  // namespace
}  // namespace json_writer_test
}  // namespace report
