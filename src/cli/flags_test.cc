/*
 * Runs argument lists through the option parser and checks the status, message, output, option
 * values and leftover arguments. Table rows each get a new CommandFlags, so no value or record of
 * given options carries over from one row to the next. Values are read after parsing through the
 * pointers obtained when the options were defined. Only the death test lets a parse end a process,
 * and it does so in a child process.
 */
#include "cli/flags.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cli {
namespace flags_test {
namespace {

using Args = std::vector<std::string>;

// Brackets show where each argument begins and ends, so an empty one stays visible: "-j" followed
// by "" gives [-j][].
std::string joined(const Args& args) {
  std::string s;
  for (const std::string& a : args) s.append("[").append(a).append("]");
  return s;
}

// The shape every command has: text, number and boolean options, long and short names.
struct CommandFlags {
  // Has to stay the first member: members are initialised in declaration order, and the pointers
  // below come from calls on this set and point into it.
  FlagSet set{"split-ranges"};
  std::string* config = set.String("config", "/opt/sheetsort/sheetprefs.json");
  std::string* output = set.String("o", "");
  std::string* format = set.String("f", "csv");
  int64_t* jobs = set.Int("j", 0);
  int64_t* jobsLong = set.Int("jobs", 0);
  bool* timing = set.Bool("t", false);
  bool* progress = set.Bool("progress", false);
};

TEST(FlagsTest, RejectedOptionsPrintOneMessageThenTheUsage) {
  struct Case {
    Args args;
    std::string message;
  };
  // Messages name the option with one dash however it was typed, so "--x=1" is reported as -x,
  // while a syntax error repeats the whole argument. "08" fails because a leading 0 selects octal,
  // which has no digit 8. 9223372036854775808 is 2^63, one more than int64_t can hold, and
  // 0x8000000000000000 is the same number.
  const Case cases[] = {
      {{"-x"}, "flag provided but not defined: -x"},
      {{"-scan.pdf"}, "flag provided but not defined: -scan.pdf"},
      {{"--x=1", "a.pdf"}, "flag provided but not defined: -x"},
      {{"-t", "-m", "full"}, "flag provided but not defined: -m"},
      {{"-o"}, "flag needs an argument: -o"},
      {{"-t", "--j"}, "flag needs an argument: -j"},
      {{"-j", "four"}, "invalid value \"four\" for flag -j: parse error"},
      {{"-j=08"}, "invalid value \"08\" for flag -j: parse error"},
      {{"-j", "_1"}, "invalid value \"_1\" for flag -j: parse error"},
      {{"-j", "1__0"}, "invalid value \"1__0\" for flag -j: parse error"},
      {{"-j", "1_"}, "invalid value \"1_\" for flag -j: parse error"},
      {{"-j", "0x"}, "invalid value \"0x\" for flag -j: parse error"},
      {{"-j", "0b2"}, "invalid value \"0b2\" for flag -j: parse error"},
      {{"-j", ""}, "invalid value \"\" for flag -j: parse error"},
      {{"-j", "--5"}, "invalid value \"--5\" for flag -j: parse error"},
      {{"-j", " 1"}, "invalid value \" 1\" for flag -j: parse error"},
      {{"-j", "1.5"}, "invalid value \"1.5\" for flag -j: parse error"},
      {{"-j", "\"4\""}, "invalid value \"\\\"4\\\"\" for flag -j: parse error"},
      {{"-j", "9223372036854775808"}, "invalid value \"9223372036854775808\" for flag -j: value out of range"},
      {{"-j", "-9223372036854775809"}, "invalid value \"-9223372036854775809\" for flag -j: value out of range"},
      {{"-j", "0x8000000000000000"}, "invalid value \"0x8000000000000000\" for flag -j: value out of range"},
      {{"-j", "99999999999999999999999"}, "invalid value \"99999999999999999999999\" for flag -j: value out of range"},
      // Past 2^63 but within 64 bits, a bad character still makes it a parse error.
      {{"-j", "9223372036854775808x"}, "invalid value \"9223372036854775808x\" for flag -j: parse error"},
      {{"-t=no"}, "invalid boolean value \"no\" for -t: parse error"},
      {{"-t="}, "invalid boolean value \"\" for -t: parse error"},
      {{"--progress=yes"}, "invalid boolean value \"yes\" for -progress: parse error"},
      {{"-t=TRue"}, "invalid boolean value \"TRue\" for -t: parse error"},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-="}, "bad flag syntax: -="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    CommandFlags f;
    ParseResult r = f.set.Parse(c.args);
    EXPECT_EQ(r.status, ParseStatus::kError);
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.message, c.message);
    // The expected listing comes from the same set, so this checks only that the message line
    // precedes it; the listing's own text is pinned by the usage test further down.
    EXPECT_EQ(r.output, c.message + "\n" + f.set.Usage());
  }
}

TEST(FlagsTest, NumbersTakeBasePrefixesSignsAndUnderscores) {
  struct Case {
    std::string text;
    int64_t want;
  };
  // A leading 0 means octal, so "017" is 1*8+7 = 15, and an underscore may directly follow a
  // prefix, as in "0x_1f" = 31. The least int64_t has no positive counterpart, so its digits must
  // not be rejected before the minus sign is taken into account.
  const Case cases[] = {
      {"0", 0},
      {"4", 4},
      {"+7", 7},
      {"-3", -3},
      {"0x10", 16},
      {"0X1f", 31},
      {"-0x10", -16},
      {"1_000", 1000},
      {"0x_1f", 31},
      {"0b101", 5},
      {"0B1_0", 2},
      {"0o17", 15},
      {"017", 15},
      {"0_7", 7},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"-0x8000000000000000", std::numeric_limits<int64_t>::min()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // With "-3" the separate-argument forms also show that a value beginning with a dash is taken
    // as the value, not read as another option.
    for (const Args& args : {Args{"-j", c.text}, Args{"-j=" + c.text}, Args{"--j", c.text}}) {
      CommandFlags f;
      ParseResult r = f.set.Parse(args);
      ASSERT_EQ(r.status, ParseStatus::kOk) << r.message;
      EXPECT_EQ(*f.jobs, c.want);
      EXPECT_TRUE(f.set.WasSet("j"));
    }
  }
}

TEST(FlagsTest, BooleansTakeAValueOnlyAfterEquals) {
  struct Case {
    std::string arg;
    bool want;
  };
  const Case cases[] = {
      {"-t", true},        {"--t", true},       {"-t=1", true},      {"-t=t", true},
      {"-t=T", true},      {"-t=true", true},   {"-t=TRUE", true},   {"-t=True", true},
      {"-t=0", false},     {"-t=f", false},     {"-t=F", false},     {"-t=false", false},
      {"-t=FALSE", false}, {"-t=False", false}, {"--t=false", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    CommandFlags f;
    *f.timing = !c.want;  // so that leaving the value alone shows
    // The extra "false" is itself a valid boolean, so a parser that wrongly consumed it after a
    // bare "-t" would raise no error; the value and the leftover arguments would give it away.
    ParseResult r = f.set.Parse({c.arg, "false"});
    ASSERT_EQ(r.status, ParseStatus::kOk) << r.message;
    EXPECT_EQ(*f.timing, c.want);
    EXPECT_TRUE(f.set.WasSet("t"));
    EXPECT_EQ(f.set.Args(), Args{"false"}) << "a boolean never takes the next argument";
  }
}

TEST(FlagsTest, OptionsStopAtTheFirstFileArgument) {
  struct Case {
    Args args;
    Args rest;
    // Expected value of the "o" option, not the text in ParseResult::output, which has to be empty
    // in these rows.
    std::string output;
    bool timing;
    std::vector<std::string> set;
  };
  // Only the first "--" is dropped, so {"--", "--"} leaves one behind. An empty argument does not
  // begin with a dash and therefore ends the options. "-o=a=b" splits at the first equals sign and
  // gives "a=b". "-t=false" leaves the default value but still counts as given.
  const Case cases[] = {
      {{}, {}, "", false, {}},
      {{"a.pdf", "-o", "x.csv"}, {"a.pdf", "-o", "x.csv"}, "", false, {}},
      {{"-t", "a.pdf", "-o", "x.csv"}, {"a.pdf", "-o", "x.csv"}, "", true, {"t"}},
      // A text option takes the next argument even when it looks like an option.
      {{"-o", "-t"}, {}, "-t", false, {"o"}},
      {{"-o", "--"}, {}, "--", false, {"o"}},
      {{"-t", "--", "-o", "x"}, {"-o", "x"}, "", true, {"t"}},
      {{"--", "--"}, {"--"}, "", false, {}},
      {{"-t", "-", "-o", "x"}, {"-", "-o", "x"}, "", true, {"t"}},
      {{"", "-t"}, {"", "-t"}, "", false, {}},
      {{"--o=out", "b.pdf"}, {"b.pdf"}, "out", false, {"o"}},
      {{"-o=a=b"}, {}, "a=b", false, {"o"}},
      {{"-o="}, {}, "", false, {"o"}},
      {{"-o", "a.csv", "-o", "b.csv"}, {}, "b.csv", false, {"o"}},
      {{"-t=false", "x.pdf"}, {"x.pdf"}, "", false, {"t"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.args));
    CommandFlags f;
    ParseResult r = f.set.Parse(c.args);
    ASSERT_EQ(r.status, ParseStatus::kOk) << r.message;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(f.set.Args(), c.rest);
    EXPECT_EQ(*f.output, c.output);
    EXPECT_EQ(*f.timing, c.timing);
    // Names all the options of CommandFlags, so one marked as given by mistake shows up too; an
    // option added there belongs in this list as well.
    for (const char* name : {"config", "o", "f", "j", "jobs", "t", "progress"}) {
      bool want = std::find(c.set.begin(), c.set.end(), name) != c.set.end();
      EXPECT_EQ(f.set.WasSet(name), want) << name;
    }
  }
}

TEST(FlagsTest, DefaultsStayWhenNotGiven) {
  CommandFlags f;
  ASSERT_EQ(f.set.Parse({"-j", "0", "in.pdf"}).status, ParseStatus::kOk);
  EXPECT_EQ(*f.config, "/opt/sheetsort/sheetprefs.json");
  EXPECT_EQ(*f.format, "csv");
  EXPECT_EQ(*f.jobs, 0);
  EXPECT_TRUE(f.set.WasSet("j")) << "an explicit 0 counts as given";
  EXPECT_FALSE(f.set.WasSet("jobs"));
}

TEST(FlagsTest, HelpPrintsOnlyTheUsage) {
  // Help ends the parse at once: in the last row the undefined "-x" after "--help" is never
  // reported. A value, as in "-h=x", makes no difference.
  const Args cases[] = {{"-h"}, {"-help"}, {"--h"}, {"--help"}, {"-h=x"}, {"-t", "--help", "-x"}};
  for (const Args& args : cases) {
    SCOPED_TRACE(joined(args));
    CommandFlags f;
    ParseResult r = f.set.Parse(args);
    EXPECT_EQ(r.status, ParseStatus::kHelp);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(r.output, f.set.Usage());
  }
  CommandFlags after;
  ASSERT_EQ(after.set.Parse({"a.pdf", "-h"}).status, ParseStatus::kOk);
  EXPECT_EQ(after.set.Args(), (Args{"a.pdf", "-h"}));
}

TEST(FlagsTest, AnOptionNamedHelpIsAnOrdinaryOption) {
  FlagSet set("x");
  bool* h = set.Bool("h", false);
  ASSERT_EQ(set.Parse({"-h"}).status, ParseStatus::kOk);
  EXPECT_TRUE(*h);
}

TEST(FlagsTest, UsageListsOptionsByNameWithTypesAndNonZeroDefaults) {
  FlagSet set("report");
  set.String("output-format", "csv");
  set.String("o", "");
  set.String("c", "C:\\shop\\sheetprefs.json");
  set.Int("jobs", 0);
  set.Int("j", 5);
  set.Int("n", -3);
  set.Bool("t", false);
  set.Bool("bookmarks", true);
  set.Bool("B", false);
  // Names sort by character code, so "B" comes before "bookmarks", and a name comes before longer
  // ones that begin with it. Text defaults are printed quoted with each backslash doubled, and
  // this literal doubles them once more, hence four here for one in the path.
  EXPECT_EQ(set.Usage(),
            "Usage of report:\n"
            "  -B\n"
            "  -bookmarks (default true)\n"
            "  -c string (default \"C:\\\\shop\\\\sheetprefs.json\")\n"
            "  -j int (default 5)\n"
            "  -jobs int\n"
            "  -n int (default -3)\n"
            "  -o string\n"
            "  -output-format string (default \"csv\")\n"
            "  -t\n");
}

TEST(FlagsDeathTest, ParseOrExitEndsWithTwoOnErrorAndZeroOnHelp) {
  // The block runs in a child process, and the last argument is a regular expression searched for
  // in its standard error. The help case below anchors it with "^" so that nothing may come before
  // the listing.
  EXPECT_EXIT(
      {
        CommandFlags f;
        f.set.ParseOrExit({"-x"});
      },
      ::testing::ExitedWithCode(2), "flag provided but not defined: -x\nUsage of split-ranges:\n  -config string");
  EXPECT_EXIT(
      {
        CommandFlags f;
        f.set.ParseOrExit({"--help"});
      },
      ::testing::ExitedWithCode(0), "^Usage of split-ranges:\n");
  // A successful parse has to return to the caller; here it runs in the test process itself, so an
  // exit would end the whole test run.
  CommandFlags f;
  f.set.ParseOrExit({"-t", "a.pdf"});
  EXPECT_TRUE(*f.timing);
  EXPECT_EQ(f.set.Args(), Args{"a.pdf"});
}

}  // namespace
}  // namespace flags_test
}  // namespace cli
