/*
 * Runs the settings loader on real files and compares the resulting record, or the error text,
 * with what is expected. The decoding tests are tables: a loop writes each case's text to a
 * numbered file in a temporary folder, loads it and compares, with a trace that names the case
 * when a check fails. Successful loads are compared as text, the loaded record against the
 * defaults with the case's own changes applied. Failed loads are compared by message, whose quoted
 * path comes from the same base::Quote that Load uses. The mapping of command names is tested
 * directly, without a file.
 */
#include "config/config.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/error.h"
#include "base/testing/system_error.h"
#include "base/testing/temp_dir.h"
#include "base/text.h"

namespace config {
namespace config_test {
namespace {

/// A fresh folder for one test's files, removed with them afterwards.
class ConfigFileTest : public testing::Test {
 protected:
  /// Writes `content` to `name` in the folder and returns the file's path.
  std::string Write(const std::string& name, const std::string& content) {
    return dir_.Write(name, content);
  }

  // GoogleTest builds a new fixture object for each TEST_F, so tests never see one another's
  // files. The cases inside one test do share the folder, which is why the loops put the case
  // index into the file name.
  base::testing::TempDir dir_;
};

// Without a precision argument, std::to_chars writes the shortest text that reads back as the same
// double, so two different values cannot print alike and hide a mismatch. That text is at most 24
// characters for a double, so 32 bytes are enough and `ec` needs no check.
std::string number(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

/// Every field of the record on its own line, for comparisons that show what differs.
std::string describe(const Config& c) {
  // Strings go through base::Quote so that an empty text and one of two blanks look different in a
  // failure, and a stray tab or newline is visible.
  std::string s = "InAcc=" + number(c.InAcc) + "\nUseSizeBox=" + base::Quote(c.UseSizeBox) +
                  "\nSmallFmtH=" + number(c.SmallFmtH) + "\nSmallFmtW=" + number(c.SmallFmtW) +
                  "\nSmallFmtName=" + base::Quote(c.SmallFmtName) +
                  "\nAddRollSize=" + (c.AddRollSize ? "true" : "false") +
                  "\nDefaultCommand=" + base::Quote(c.DefaultCommand) +
                  "\nDefaultOptions=" + base::Quote(c.DefaultOptions) +
                  "\nCPriceBase=" + number(c.CPriceBase) + "\nBWPriceBase=" + number(c.BWPriceBase) +
                  "\nFormats=" + std::to_string(c.Formats.size()) + "\n";
  // The formats are printed in their stored order, so a swapped pair counts as a difference. That
  // matters because the first fitting format wins.
  for (const Format& f : c.Formats) {
    // PerWidth is printed as an integer and not through number(): a double cannot hold
    // 9223372036854775807 exactly and would show the limit case as a different value.
    s += "  {H=" + number(f.H) + " W=" + number(f.W) + " Name=" + base::Quote(f.Name) +
         " CPrice=" + number(f.CPrice) + " BWPrice=" + number(f.BWPrice) + " Roll=" + base::Quote(f.Roll) +
         " OnRoll=" + number(f.OnRoll) + " PerWidth=" + std::to_string(f.PerWidth) + "}\n";
  }
  return s;
}

/// What Load gives for an empty object.
Config defaults() {
  Config c;
  // Load replaces any tolerance that is not above zero, so a missing, null, zero or negative inAcc
  // ends at this value.
  c.InAcc = 6;
  c.UseSizeBox = "Crop";
  // An absent command is an empty string, which normalizeDefaultCommand maps to "join".
  c.DefaultCommand = "join";
  return c;
}

// A settings text that Load must accept. Giving the expectation as an edit of defaults() keeps a
// case down to the fields it is about; a lambda with an empty body means that the text must yield
// the plain defaults.
struct DecodeCase {
  std::string label;
  std::string json;
  std::function<void(Config&)> want;  ///< changes to defaults() that Load must show
};

// Covers both stages of Load: the decoder, which fills a zeroed record, and the defaults applied
// afterwards. A null or missing key therefore shows up here as the default and not as zero where
// Load has one.
TEST_F(ConfigFileTest, DecodesAndAppliesDefaults) {
  // The repeated "formats" cases pin the slot behaviour. After [A4, A3], the array [{"h": 297}]
  // cuts the length to 1 but keeps A3 in the backing store, so a third array [{}, {"w": 297}]
  // brings A3 back with W=297. With [] in between, the store is cleared and both elements start
  // from zero. The case with 100000 nested brackets shows that a skipped value costs one counter
  // and not a frame per level. "onroll": -0 arrives as an integer and so becomes plain 0.
  const std::vector<DecodeCase> cases = {
      {"empty object", "{}", [](Config&) {}},
      {"null at top level", "null", [](Config&) {}},
      {"white space around the object", " \r\n\t{}\n\t \r\n", [](Config&) {}},
      {"every field",
       R"({"inAcc": 4.5, "useSizeBox": "Trim", "smallFmtH": 210, "smallFmtW": 148.5,
           "smallFmtName": "A5", "addRollSize": true, "defaultCommand": "report",
           "defaultOptions": "-f json", "cpricebase": 450, "bwpricebase": 150.25,
           "formats": [
             {"h": 297, "w": 210, "name": "A4", "cprice": 15, "bwprice": 5.5,
              "roll": "", "onroll": 0, "perwidth": 0},
             {"h": 841, "w": 594.5, "name": "A1", "cprice": -1, "bwprice": 0,
              "roll": "610", "onroll": 1.5, "perwidth": -3}]})",
       [](Config& c) {
         c.InAcc = 4.5;
         // The capital letter survives: Load replaces an empty useSizeBox but does not change the
         // case of any other value.
         c.UseSizeBox = "Trim";
         c.SmallFmtH = 210;
         c.SmallFmtW = 148.5;
         c.SmallFmtName = "A5";
         c.AddRollSize = true;
         c.DefaultCommand = "report";
         c.DefaultOptions = "-f json";
         c.CPriceBase = 450;
         c.BWPriceBase = 150.25;
         // The initializers follow the member order of Format: H, W, Name, CPrice, BWPrice, Roll,
         // OnRoll, PerWidth. A new member placed among them would shift these lists. The prices -1
         // and 0 come back as written, since Load does not normalize them.
         c.Formats = {{297, 210, "A4", 15, 5.5, "", 0, 0}, {841, 594.5, "A1", -1, 0, "610", 1.5, -3}};
       }},
      {"inAcc 0 becomes 6", R"({"inAcc": 0})", [](Config&) {}},
      {"negative inAcc becomes 6", R"({"inAcc": -2.5})", [](Config&) {}},
      {"inAcc 0.5 stays", R"({"inAcc": 0.5})", [](Config& c) { c.InAcc = 0.5; }},
      {"empty useSizeBox becomes Crop", R"({"useSizeBox": ""})", [](Config&) {}},
      {"blank useSizeBox stays", R"({"useSizeBox": "  "})", [](Config& c) { c.UseSizeBox = "  "; }},
      {"defaultCommand SF with blanks", R"({"defaultCommand": "  SF "})",
       [](Config& c) { c.DefaultCommand = "split-formats"; }},
      {"defaultCommand print", R"({"defaultCommand": "print"})", [](Config&) {}},
      {"defaultOptions trimmed of Unicode white space",
       "{\"defaultOptions\": \" \\t\\u3000-m short -f csv\\u00a0\\n\"}",
       [](Config& c) { c.DefaultOptions = "-m short -f csv"; }},
      {"keys in other letter case", R"({"InAcc": 3, "USESIZEBOX": "art", "Formats": [{"H": 1, "NAME": "x"}]})",
       [](Config& c) {
         // None of these keys matches exactly, so findField falls through to its second pass,
         // which ignores case. "H" and "NAME" show that the keys inside a format are treated the
         // same way.
         c.InAcc = 3;
         c.UseSizeBox = "art";
         c.Formats = {{1, 0, "x", 0, 0, "", 0, 0}};
       }},
      {"key matched by Unicode case folding (long s)", "{\"u\xc5\xbf" "eSizeBox\": \"bleed\"}",
       [](Config& c) { c.UseSizeBox = "bleed"; }},
      {"later duplicate wins, exact key first", R"({"inAcc": 2, "inacc": 3})", [](Config& c) { c.InAcc = 3; }},
      {"later duplicate wins, exact key last", R"({"inacc": 3, "inAcc": 2})", [](Config& c) { c.InAcc = 2; }},
      {"unknown keys ignored", R"({"colour": [1, {"a": null}], "inAccuracy": "x", "inAcc": 2, "": {}})",
       [](Config& c) { c.InAcc = 2; }},
      {"deeply nested unknown value skipped",
       "{\"notes\": " + std::string(100000, '[') + std::string(100000, ']') + ", \"inAcc\": 2}",
       [](Config& c) { c.InAcc = 2; }},
      {"null values leave zero", R"({"inAcc": null, "useSizeBox": null, "addRollSize": null,
           "defaultCommand": null, "cpricebase": null, "formats": null})",
       [](Config&) {}},
      {"null after a value leaves the value", R"({"cpricebase": 3, "cpricebase": null})",
       [](Config& c) { c.CPriceBase = 3; }},
      {"null format is a zero format", R"({"formats": [null, {"name": "A4", "perwidth": null}]})",
       [](Config& c) { c.Formats = {Format{}, {0, 0, "A4", 0, 0, "", 0, 0}}; }},
      {"formats null removes earlier formats", R"({"formats": [{"name": "A4"}], "formats": null})",
       [](Config&) {}},
      {"empty formats", R"({"formats": []})", [](Config&) {}},
      {"repeated formats decode into the earlier ones",
       R"({"formats": [{"name": "A4", "h": 297}, {"name": "A3"}], "formats": [{"w": 210}]})",
       [](Config& c) { c.Formats = {{297, 210, "A4", 0, 0, "", 0, 0}}; }},
      {"empty formats array starts afresh",
       R"({"formats": [{"name": "A4"}, {"name": "A3"}], "formats": [], "formats": [{}, {"h": 1}]})",
       [](Config& c) { c.Formats = {Format{}, {1, 0, "", 0, 0, "", 0, 0}}; }},
      {"shortened formats keep the elements they hid",
       R"({"formats": [{"name": "A4"}, {"name": "A3"}], "formats": [{"h": 297}], "formats": [{}, {"w": 297}]})",
       [](Config& c) { c.Formats = {{297, 0, "A4", 0, 0, "", 0, 0}, {0, 297, "A3", 0, 0, "", 0, 0}}; }},
      {"whole numbers and exponents for doubles", R"({"formats": [{"h": 297, "w": 2.1e2, "onroll": -0}]})",
       [](Config& c) { c.Formats = {{297, 210, "", 0, 0, "", 0, 0}}; }},
      {"integer beyond 64 bits for a double", R"({"cpricebase": 18446744073709551616})",
       [](Config& c) { c.CPriceBase = 18446744073709551616.0; }},
      {"perwidth at the int64 limits",
       R"({"formats": [{"perwidth": 9223372036854775807}, {"perwidth": -9223372036854775808}]})",
       [](Config& c) {
         // The two limits take different routes through the decoder: nlohmann delivers the
         // positive number as unsigned, where it must pass the check against the int64 maximum,
         // and the negative one as signed, which is stored directly.
         c.Formats = {Format{}, Format{}};
         c.Formats[0].PerWidth = INT64_MAX;
         c.Formats[1].PerWidth = INT64_MIN;
       }},
      {"escapes in strings", R"({"formats": [{"name": "\u0410\u0034 \"x\" \\ \ud83d\ude00"}]})",
       [](Config& c) { c.Formats = {{0, 0, "А4 \"x\" \\ \xf0\x9f\x98\x80", 0, 0, "", 0, 0}}; }},
      {"unpaired surrogate escapes become U+FFFD", R"({"smallFmtName": "\ud800x\udc00\ud800\ud800"})",
       [](Config& c) { c.SmallFmtName = "\xef\xbf\xbdx\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"; }},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const DecodeCase& c = cases[i];
    // The text is cut to 300 bytes because the nested case alone is longer than 200000.
    SCOPED_TRACE(c.label + ": " + c.json.substr(0, 300));
    const std::string path = Write("case" + std::to_string(i) + ".json", c.json);
    const auto got = Load(path);
    // ASSERT ends the whole test here, leaving the later cases unrun, because *got below must not
    // be read when Load failed.
    ASSERT_TRUE(got.has_value()) << got.error().message;
    Config want = defaults();
    c.want(want);
    EXPECT_EQ(describe(*got), describe(want));
  }
}

// Shared by two tests that read `want` differently: the type and encoding cases compare the full
// message, the syntax cases just its beginning.
struct ErrorCase {
  std::string label;
  std::string json;
  std::string want;  ///< the message after "parse config \"<path>\": "
};

// The order of checks in the decoder decides which message appears. The byte-order mark comes
// first, then UTF-8 over the whole text, which is why a bad byte fails the file even under an
// ignored key. Type errors come last, and the first one in file order is kept.
TEST_F(ConfigFileTest, RejectsContentThatDoesNotFitTheRecord) {
  const std::vector<ErrorCase> cases = {
      {"byte-order mark", "\xef\xbb\xbf{}",
       "invalid JSON at line 1, column 1: the file starts with a UTF-8 byte-order mark"},
      // Notepad's "ANSI": Windows-1251 bytes for the Cyrillic "Лист А4" ("sheet A4").
      {"Windows-1251 text", "{\n  \"formats\": [{\"name\": \"\xcb\xe8\xf1\xf2 \xc0" "4\"}]}",
       "invalid UTF-8 at byte offset 26 (line 2, column 25): the settings file must be saved as UTF-8"},
      {"bad byte in an ignored key", "{\"note\": \"\xff\"}",
       "invalid UTF-8 at byte offset 10 (line 1, column 11): the settings file must be saved as UTF-8"},
      {"overlong form of \"/\"", "{\"useSizeBox\": \"\xc0\xaf\"}",
       "invalid UTF-8 at byte offset 16 (line 1, column 17): the settings file must be saved as UTF-8"},
      {"sequence cut off at the end", "{} \xd0",
       "invalid UTF-8 at byte offset 3 (line 1, column 4): the settings file must be saved as UTF-8"},
      {"string for a number", R"({"inAcc": "6"})", "cannot unmarshal string into field inAcc of type number"},
      {"key in other case names the field", R"({"INACC": true})",
       "cannot unmarshal boolean into field inAcc of type number"},
      {"number for a string", R"({"useSizeBox": 1})", "cannot unmarshal number into field useSizeBox of type string"},
      {"string for a boolean", R"({"addRollSize": "true"})",
       "cannot unmarshal string into field addRollSize of type boolean"},
      {"number for a boolean", R"({"addRollSize": 1})",
       "cannot unmarshal number into field addRollSize of type boolean"},
      {"array for a string", R"({"defaultOptions": ["-f", "csv"]})",
       "cannot unmarshal array into field defaultOptions of type string"},
      {"object for a number", R"({"cpricebase": {"value": 1}})",
       "cannot unmarshal object into field cpricebase of type number"},
      {"object for formats", R"({"formats": {"name": "A4"}})",
       "cannot unmarshal object into field formats of type array"},
      {"string for formats", R"({"formats": "A4"})", "cannot unmarshal string into field formats of type array"},
      {"number as a format", R"({"formats": [{}, 5]})", "cannot unmarshal number into field formats[1] of type object"},
      {"array as a format", R"({"formats": [[]]})", "cannot unmarshal array into field formats[0] of type object"},
      {"string for a format side", R"({"formats": [{}, {"h": "297"}]})",
       "cannot unmarshal string into field formats[1].h of type number"},
      {"perwidth 2.5", R"({"formats": [{"perwidth": 2.5}]})",
       "cannot unmarshal number 2.5 into field formats[0].perwidth of type integer"},
      {"perwidth 2.0", R"({"formats": [{"perwidth": 2.0}]})",
       "cannot unmarshal number 2.0 into field formats[0].perwidth of type integer"},
      {"perwidth 2e0", R"({"formats": [{"perwidth": 2e0}]})",
       "cannot unmarshal number 2e0 into field formats[0].perwidth of type integer"},
      {"perwidth above int64", R"({"formats": [{"perwidth": 9223372036854775808}]})",
       "cannot unmarshal number 9223372036854775808 into field formats[0].perwidth of type integer"},
      {"perwidth below int64", R"({"formats": [{"perwidth": -9223372036854775809}]})",
       "cannot unmarshal number -9223372036854775809 into field formats[0].perwidth of type integer"},
      {"string for perwidth", R"({"formats": [{"perwidth": "2"}]})",
       "cannot unmarshal string into field formats[0].perwidth of type integer"},
      {"array at top level", "[]", "cannot unmarshal array into settings of type object"},
      {"string at top level", R"("inAcc")", "cannot unmarshal string into settings of type object"},
      {"number at top level", "6", "cannot unmarshal number into settings of type object"},
      {"first type error in file order", R"({"useSizeBox": 1, "inAcc": "6"})",
       "cannot unmarshal number into field useSizeBox of type string"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ErrorCase& c = cases[i];
    SCOPED_TRACE(c.label + ": " + c.json);
    const std::string path = Write("case" + std::to_string(i) + ".json", c.json);
    const auto got = Load(path);
    ASSERT_FALSE(got.has_value());
    // Load puts the quoted path in front of the decoder's message, and the comparison is exact, so
    // a change of wording in either part fails here.
    EXPECT_EQ(got.error().message, "parse config " + base::Quote(path) + ": " + c.want);
  }
}

// Syntax errors name the place of the offending byte (or the end of the file), counted
// in the file's own bytes, and then describe the fault.
TEST_F(ConfigFileTest, RejectsInvalidJsonWithItsPlace) {
  const std::vector<ErrorCase> cases = {
      {"empty file", "", "invalid JSON at line 1, column 1: "},
      {"white space only", " \n ", "invalid JSON at line 2, column 2: "},
      {"trailing garbage", "{} x", "invalid JSON at line 1, column 4: "},
      {"second value", "{}\n{}", "invalid JSON at line 2, column 1: "},
      {"trailing NUL", std::string("{}\0", 3), "invalid JSON at line 1, column 3: "},
      {"missing value", "{\"inAcc\": }", "invalid JSON at line 1, column 11: "},
      {"trailing comma", "{\"inAcc\": 1,}", "invalid JSON at line 1, column 13: "},
      {"single quotes", "{'inAcc': 1}", "invalid JSON at line 1, column 2: "},
      {"comment", "// prices\n{}", "invalid JSON at line 1, column 1: "},
      {"leading zero", "{\"inAcc\": 06}", "invalid JSON at line 1, column 12: "},
      {"place on a later line", "{\n  \"inAcc\": 6,\n  \"h\": tru\n}", "invalid JSON at line 3, column 11: "},
      {"same place with plain bytes", "{\"name\": \"ab\", x}", "invalid JSON at line 1, column 16: "},
      {"invalid byte outside strings", "{\xff}", "invalid UTF-8 at byte offset 1 (line 1, column 2): "},
      {"control character in a string", "{\"name\": \"a\tb\"}", "invalid JSON at line 1, column 12: "},
      {"number out of range", R"({"inAcc": 1e400})", "invalid JSON at line 1, column 15: "},
      {"syntax error after a type error", R"({"inAcc": "6",})", "invalid JSON at line 1, column 15: "},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ErrorCase& c = cases[i];
    // Quoted, unlike in the test above, because these texts hold newlines, a tab and a NUL that
    // would garble the trace.
    SCOPED_TRACE(c.label + ": " + base::Quote(c.json));
    const std::string path = Write("case" + std::to_string(i) + ".json", c.json);
    const auto got = Load(path);
    ASSERT_FALSE(got.has_value());
    // Only the beginning is fixed, because the description after the place comes mostly from
    // nlohmann and its wording is not this program's to promise.
    const std::string prefix = "parse config " + base::Quote(path) + ": " + c.want;
    EXPECT_TRUE(got.error().message.starts_with(prefix)) << got.error().message;
    // Makes sure that some description follows the place, which starts_with alone would not
    // notice.
    EXPECT_GT(got.error().message.size(), prefix.size()) << "no description after the place";
  }
}

TEST_F(ConfigFileTest, ReportsUnreadableFilesWithTheSystemMessage) {
  // The backslash and the tab are escaped when quoted. On Windows the backslash separates
  // and the colon makes the name invalid: the file cannot be read there either.
  const std::string quoted_name = dir_.File("C:\\prefs\tнов.json");
  // `system` is the operating system's part of the message, kept apart from the words that Load
  // adds. The folder case relies on readAll opening a folder with the plain open call, so that the
  // system's own wording is reported and not "not a regular file".
  const struct {
    std::string label;
    std::string path;
    std::string system;
  } cases[] = {
      {"missing file", dir_.File("sheetprefs.json"), "no such file or directory"},
      {"name that needs escapes", quoted_name, "no such file or directory"},
      {"folder", dir_.MakeDir("folder.json"), "is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto got = Load(c.path);
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(base::testing::IsSystemError(got.error().message,
                                             "read config " + base::Quote(c.path), c.system));
    // The cause must stay reachable beneath the "read config" context, so the innermost error is
    // checked as well, this time with no text in front.
    EXPECT_TRUE(base::testing::IsSystemError(base::RootCause(got.error()).message, "", c.system));
  }
  // The checks above call base::Quote for the expected text too and would not notice a change in
  // it. This one spells out the result: the backslash is doubled, the tab becomes \t and the
  // Cyrillic letters stay. It presumes that the folder's own path needs no escapes.
  EXPECT_EQ(base::Quote(quoted_name), "\"" + dir_.path() + "/C:\\\\prefs\\tнов.json\"");
}

#ifndef _WIN32
// A device would be read until memory runs out and a pipe might block for ever: both are
// refused before a byte is read. A file larger than any settings file is refused by its size.
TEST_F(ConfigFileTest, RefusesWhatIsNoSettingsFileBeforeReadingIt) {
  // Nobody opens this pipe for writing, so an ordinary blocking open for reading would hang the
  // test instead of failing it.
  const std::string fifo = dir_.File("fifo.json");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = dir_.File("huge.json");
  std::filesystem::path hugePath(huge);
  { std::ofstream(hugePath) << "{}"; }
  // The stream above sits in its own block so that it is closed before the size changes. One byte
  // over the limit is the smallest size refused, since readAll compares with "greater than".
  std::filesystem::resize_file(hugePath, kMaxSettingsBytes + 1);  // sparse: nothing is written
  // The limit is 2^30 bytes, and readAll shifts it right by 20 bits for the message, hence 1024
  // MB.
  const struct {
    std::string path;
    std::string want;
  } cases[] = {
      {"/dev/zero", "not a regular file"},
      {fifo, "not a regular file"},
      {huge, "larger than 1024 MB, too large for a settings file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto got = Load(c.path);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, "read config " + base::Quote(c.path) + ": " + c.want);
  }
}
#endif

TEST_F(ConfigFileTest, ParseErrorQuotesThePathAndKeepsTheCause) {
  // On Windows the file lies in the folder "a"; the path is quoted alike.
  const std::string path = Write("a\\b.json", R"({"inAcc": "6"})");
  // Outside Windows the backslash is an ordinary character of the file name, so this loads a file
  // really called a\b.json.
  const auto got = Load(path);
  ASSERT_FALSE(got.has_value());
  // The path is spelled out here instead of being passed through base::Quote: the single backslash
  // of the name must appear doubled in the message.
  EXPECT_EQ(got.error().message, "parse config \"" + dir_.path() +
                                     "/a\\\\b.json\": cannot unmarshal string into field inAcc of type number");
  // The root cause is the decoder's message alone, without the path that Load put in front.
  EXPECT_EQ(base::RootCause(got.error()).message, "cannot unmarshal string into field inAcc of type number");
}

// The input is lowered, trimmed and then compared as a whole word, so neither a beginning such as
// "rep" nor a blank inside as in "s r" is accepted. Full-width letters stay full-width when
// lowered and so do not equal "sf". Whatever matches nothing becomes "join"; there is no error
// result.
TEST(NormalizeDefaultCommandTest, MapsToTheFourCommands) {
  const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {"report", "report"},
      {"r", "report"},
      {" REPORT ", "report"},
      {"R", "report"},
      {"split-ranges", "split-ranges"},
      {"SR", "split-ranges"},
      {"\tsr\n", "split-ranges"},
      {"Split-Formats", "split-formats"},
      {"  SF ", "split-formats"},
      {"\xe3\x80\x80sf\xc2\xa0", "split-formats"},  // ideographic space and no-break space
      {"join", "join"},
      {"J", "join"},
      {"", "join"},
      {"   ", "join"},
      {"print", "join"},
      {"rep", "join"},
      {"s r", "join"},
      {"split_ranges", "join"},
      {"\xef\xbc\xb3\xef\xbc\xa6", "join"},            // full-width SF
      {"\xe2\x80\x8bsf", "join"},                      // zero width space is not white space
  };
  for (const auto& c : cases) {
    // Quoting makes blank and empty inputs distinguishable in the trace.
    SCOPED_TRACE(base::Quote(c.in));
    EXPECT_EQ(normalizeDefaultCommand(c.in), c.want);
  }
}

}  // namespace
}  // namespace config_test
}  // namespace config
