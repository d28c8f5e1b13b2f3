/*
 * Runs splitCommandLine over two tables: texts that split into words, and texts with a quote left
 * open. Each case is compared with the whole result, the word list or the full error message, so a
 * change in the rules or in the wording fails here.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

namespace cli {
namespace command_line_test {
namespace {

TEST(SplitCommandLineTest, Words) {
  struct Case {
    std::string text;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" \t\u3000 ", {}},
      {"-f json -m short", {"-f", "json", "-m", "short"}},
      {"  -t\t\t-p  ", {"-t", "-p"}},
      {"-o \"C:\\My Jobs\\out\"", {"-o", "C:\\My Jobs\\out"}},
      {"\"\"", {""}},
      {"a \"\" b", {"a", "", "b"}},
      {"ab\"c d\"e", {"abc de"}},
      {"say \\\"hi\\\"", {"say", "\"hi\""}},
      {"\"in \\\" quotes\"", {"in \" quotes"}},
      {"C:\\jobs\\ \\\\server\\share", {"C:\\jobs\\", "\\\\server\\share"}},
      {"line\nbreak", {"line\nbreak"}},
      {"\u00a0-t\u00a0", {"-t"}},  // trimmed as Unicode white space, not split inside
      {"a\u00a0b", {"a\u00a0b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto words = splitCommandLine(c.text);
    // Stops before the dereference below, since a failed result holds no words.
    ASSERT_TRUE(words.has_value()) << words.error().message;
    EXPECT_EQ(*words, c.words);
  }
}

TEST(SplitCommandLineTest, UnterminatedQuote) {
  struct Case {
    std::string text;
    std::string message;
  };
  // In the last text the backslash makes the first quote a literal one, so the second quote opens
  // a group that nothing closes. The messages show the text trimmed and escaped.
  const std::vector<Case> cases = {
      {"-o \"x", "unterminated quote in \"-o \\\"x\""},
      {"  \"a\" \"b  ", "unterminated quote in \"\\\"a\\\" \\\"b\""},
      {"\\\"\"", "unterminated quote in \"\\\\\\\"\\\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto words = splitCommandLine(c.text);
    ASSERT_FALSE(words.has_value());
    EXPECT_EQ(words.error().message, c.message);
  }
}

}  // namespace
}  // namespace command_line_test
}  // namespace cli
