/*
 * Checks the warnings as whole lists of text, running small settings through Warnings, and checks
 * NearestKey on its own with a short key list. Both tests loop over a table of cases, so a new
 * case is one more row. The expected strings repeat the messages word for word, and a change of
 * wording in the implementation must be made here too.
 */
#include "config/warnings.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace config {
namespace warnings_test {
namespace {

// Flattens each warning to one string, with a suffix standing for aboutDefaultCall, so a single
// vector comparison covers both the text and the flag.
std::vector<std::string> texts(const std::vector<Warning>& warnings) {
  std::vector<std::string> out;
  for (const Warning& w : warnings) out.push_back(w.text + (w.aboutDefaultCall ? " [default call]" : ""));
  return out;
}

TEST(SettingsWarningsTest, EachMistakeIsNamedOnce) {
  struct Case {
    const char* label;
    const char* content;
    std::vector<std::string> want;
  };
  // An empty `want` means no warning at all. Rows with several warnings also fix their order: the
  // negative cpricebase comes before the format's bwprice.
  const std::vector<Case> cases = {
      {"a good file", R"({"inAcc": 3, "useSizeBox": " Trim ", "detectColor": true,
        "formats": [{"name": "A4", "h": 297, "w": 210, "cprice": 15, "bwprice": 0}]})",
       {}},
      {"keys in another letter case are known", R"({"InAcc": 3, "FORMATS": [{"H": 1, "W": 2}]})", {}},
      {"the British spelling", R"({"detectColour": true})",
       {"unknown key \"detectColour\" is ignored, did you mean \"detectColor\"?"}},
      {"a key far from every known one", R"({"printerModel": "X"})",
       {"unknown key \"printerModel\" is ignored"}},
      {"a format key", R"({"formats": [{"name": "A4", "h": 297, "w": 210, "cpirce": 5}]})",
       {"format 1 \"A4\": unknown key \"cpirce\" is ignored, did you mean \"cprice\"?"}},
      {"a box by its PDF name", R"({"useSizeBox": "TrimBox"})",
       {"unknown page box \"TrimBox\" (media, crop, trim, bleed or art): the crop box is measured"}},
      {"a blank box is crop by rule", R"({"useSizeBox": "  "})", {}},
      {"a side missing", R"({"formats": [{"name": "A4", "h": 297}]})",
       {"format 1 \"A4\": side \"w\" is missing: no page matches it"}},
      {"a side of 0 in the second format",
       R"({"formats": [{"name": "A4", "h": 297, "w": 210}, {"h": 0, "w": 420}]})",
       {"format 2: side \"h\" is 0: no page matches it"}},
      {"negative prices",
       R"({"cpricebase": -1.5, "formats": [{"name": "A3", "h": 420, "w": 297, "bwprice": -2}]})",
       {"negative cpricebase -1.5: pages priced from it get negative prices",
        "format 1 \"A3\": negative bwprice -2 counts as 0: the price is computed from bwpricebase"}},
      {"negative tolerances", R"({"inAcc": -2, "colorTolerance": -0.1})",
       {"negative inAcc -2 counts as not given: the default is used",
        "negative colorTolerance -0.1 counts as not given: the default is used"}},
      {"a mistyped default command", R"({"defaultCommand": "reprot"})",
       {"unknown defaultCommand \"reprot\" (report, split-ranges, split-formats or join): join is "
        "run [default call]"}},
      {"default commands that are known", R"({"defaultCommand": " SF "})", {}},
      {"join by its short name", R"({"defaultCommand": "j"})", {}},
      {"not an object", R"([1, 2])", {}},
      {"not JSON", R"({"inAcc": )", {}},
  };
  for (const Case& c : cases) {
    // Puts the label into a failure message, since all rows share one EXPECT_EQ.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(texts(Warnings(c.content)), c.want);
  }
}

TEST(SettingsWarningsTest, NearestKey) {
  // The order counts: "x" ties between "h" and "w", and the expected "h" is the one listed first.
  const std::vector<std::string_view> known = {"inAcc", "useSizeBox", "detectColor", "h", "w"};
  struct Case {
    const char* key;
    const char* want;
  };
  // "useSizebox" and "inacc" are at distance 0 once case is dropped. "width" is 4 edits from "w"
  // but may have only 5 / 3 = 1, so it expects an empty string.
  const std::vector<Case> cases = {
      {"detectColour", "detectColor"}, {"useSizebox", "useSizeBox"}, {"useBox", ""},
      {"inacc", "inAcc"},             {"x", "h"},                   {"width", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(NearestKey(c.key, known), c.want);
  }
}

}  // namespace
}  // namespace warnings_test
}  // namespace config
