// End-to-end runs of the built program: command words, help, default command, option
// errors and exit statuses.

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/testing/pdf_builder.h"
#include "program_runner.h"

namespace e2e {
namespace entry_e2e_test {
namespace {

namespace fs = std::filesystem;

// Wraps each argument in brackets so that blank ones stay visible in a failure trace: {"sf", "  "}
// gives "[sf] [  ] ".
std::string joinArgs(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += "[" + a + "] ";
  return s;
}

/// A copy of the program in its own folder, so that each test decides what the settings
/// file beside it holds.
struct InstalledProgram {
  TempDir dir;
  fs::path program;

  // A null `settings` leaves the folder without a settings file, while a pointer to "{}" gives one
  // that sets nothing. The text is written out here and the pointer isn't kept, so it need only
  // live through the constructor.
  explicit InstalledProgram(const std::string* settings) {
    program = dir / programPath().filename().string();
    fs::copy_file(programPath(), program);
    // Adds the owner's rights to whatever bits the copy has, so that it can be started.
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
    if (settings) writeFile(dir / "sheetprefs.json", *settings);
  }
};

// Fills the settings path into the stored help text. The text must hold "%s": without it `at` is
// npos and `replace` throws. Only the first "%s" is replaced.
std::string expectedHelp(const std::string& configPath) {
  std::string text = readFile(fs::path(SHEETSORT_SOURCE_DIR) / "tests/testdata/help.txt");
  auto at = text.find("%s");
  return text.replace(at, 2, configPath);
}

// Pages measure 595 x 842 points, which is A4 at 72 points to the inch. The function returns void
// because ASSERT_TRUE needs that; a failed assertion leaves only this helper, and the calling test
// runs on.
void writeA4Pdf(const fs::path& path, int pages = 1) {
  std::vector<pdf::testing::Node> kids;
  for (int i = 0; i < pages; ++i) kids.push_back(pdf::testing::Page({0, 0, 595, 842}));
  ASSERT_TRUE(pdf::testing::WritePdf(pdf::testing::Pages(kids), path.string()).has_value());
}

TEST(HelpTest, HelpTextIsPrintedByteForByte) {
  std::string settings = "{}";
  InstalledProgram installed(&settings);
  // The help names the settings file beside the copy that runs, so the expected text is built from
  // this copy's folder and not from the working folder.
  std::string want = expectedHelp(settingsBeside(installed.dir.path()));
  TempDir cwd;
  // The first element spells out its type because the element type of the braced list can't be
  // deduced from the bare inner braces. The last case shows that words and options after "help"
  // change nothing.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"help"}, {"-h"}, {"--help"}, {"help", "whatever", "-x"}}) {
    SCOPED_TRACE(joinArgs(args));
    RunResult r = runProgram(installed.program, args, cwd.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(r.err, "");
  }
}

TEST(VersionTest, NameVersionAndCommitOnOneLineWithoutSettings) {
  // No settings file beside the program: asking for the version reads none.
  InstalledProgram installed(nullptr);
  TempDir cwd;
  // The commit is there when the program was built from a git clone.
  const std::string version =
      std::regex_replace(SHEETSORT_PROJECT_VERSION, std::regex("[.]"), "[.]");
  // Each dot of the version has become "[.]", so 1.2 is matched as 1[.]2 and not as 1x2. The
  // commit part is optional, and ", modified" can stand only inside it. As regex_match must cover
  // the whole output, a second line would fail.
  const std::regex line("sheetsort " + version + "( [(]commit [0-9a-f]{12}(, modified)?[)])?\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"-v"}, {"--version", "a.pdf", "-x"}}) {
    SCOPED_TRACE(joinArgs(args));
    RunResult r = runProgram(installed.program, args, cwd.path());
    EXPECT_EQ(r.status, 0) << describeEnd(r);
    EXPECT_TRUE(std::regex_match(r.out, line)) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST(HelpTest, HelpTextLayout) {
  // No program is run here: the stored text itself is checked, and the byte-for-byte test ties it
  // to the program's output. "X" merely stands in for the path.
  std::string help = expectedHelp("X");
  std::vector<std::string> lines;
  // Cuts the text into lines without their newlines. It relies on the text ending in a newline:
  // the last `end + 1` then equals the size and the loop stops.
  for (size_t start = 0; start < help.size();) {
    size_t end = help.find('\n', start);
    lines.push_back(help.substr(start, end - start));
    start = end + 1;
  }
  // Asserted rather than expected, since the fixed indexes below are valid only with this many
  // lines.
  ASSERT_EQ(lines.size(), 65u);
  EXPECT_EQ(lines[0], "sheetsort \xE2\x80\x94 PDF page size analysis and split utility");
  // Option descriptions begin in column 25.
  for (int n = 30; n <= 53; ++n) {
    const std::string& line = lines[n - 1];
    if (line.empty() || line.back() == ':') continue;
    SCOPED_TRACE(line);
    // Guards the reads of indexes 23 and 24, which are columns 24 and 25.
    ASSERT_GT(line.size(), 24u);
    EXPECT_EQ(line[23], ' ');
    EXPECT_NE(line[24], ' ');
  }
  EXPECT_EQ(lines[45].substr(0, 24), "  -jobs, -j             ");
  EXPECT_EQ(lines[32].substr(0, 24), "  -detect-color, -dc    ");
}

// The first argument is the one reported, even when, like a.pdf, it names an existing file: the
// option after it rules out reading the line as a list of files.
TEST(DispatchTest, UnknownCommandWhenAnArgumentLooksLikeAnOption) {
  TempDir cwd;
  writeA4Pdf(cwd / "a.pdf");
  std::string help = expectedHelp(settingsBeside(programPath().parent_path()));
  struct Case {
    std::vector<std::string> args;
    std::string word;
  };
  std::vector<Case> cases = {
      {{"-help"}, "-help"}, {{"-version"}, "-version"}, {{"a.pdf", "-t"}, "a.pdf"}};
  // Only on Windows does a leading "/" start a switch; elsewhere it is an absolute path.
  if (programIsWindows()) {
    cases.push_back({{"/?"}, "/?"});
    // Here "/tmp" counts as the option, yet the word reported is still "Report".
    cases.push_back({{"Report", "/tmp"}, "Report"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(joinArgs(c.args));
    RunResult r = run(c.args, cwd.path());
    EXPECT_EQ(r.status, 1);
    // The message goes to standard error and the help to standard output, so each stream is
    // compared in full.
    EXPECT_EQ(r.err, "unknown command: " + c.word + "\n\n");
    EXPECT_EQ(r.out, help);
  }
}

TEST(DispatchTest, CommandErrorsAndStatuses) {
  TempDir cwd;
  // The file must exist, so that in `report a.pdf -o x.csv` the first input that can't be found is
  // "-o".
  writeA4Pdf(cwd / "a.pdf");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errPrefix;
  };
  // Help asked of a command gives status 0, a rejected option 2, and the other failures 1.
  const std::vector<Case> cases = {
      {{"report"}, 1, "error: no input pdf files\n"},
      {{"r"}, 1, "error: no input pdf files\n"},
      {{"split-ranges"}, 1, "error: no input pdf files\n"},
      {{"sf", "  "}, 1, "error: no input pdf files\n"},
      {{"join"}, 1, "error: no input pdf files\n"},
      {{"report", "-h"}, 0, "Usage of report:\n"},
      {{"split-formats", "--help"}, 0, "Usage of split-formats:\n"},
      {{"report", "-x"}, 2, "flag provided but not defined: -x\nUsage of report:\n"},
      {{"j", "-o"}, 2, "flag needs an argument: -o\nUsage of join:\n"},
      {{"report", "-t=no", "a.pdf"}, 2,
       "invalid boolean value \"no\" for -t: parse error\nUsage of report:\n"},
      {{"sf", "-j", "four", "a.pdf"}, 2,
       "invalid value \"four\" for flag -j: parse error\nUsage of split-formats:\n"},
      // Options after the first file name are file arguments.
      {{"report", "a.pdf", "-o", "x.csv"}, 1, "error: input \"-o\": " + notFound() + "\n"},
      {{"report", "missing.pdf"}, 1, "error: input \"missing.pdf\": " + notFound() + "\n"},
      // The expansion is checked before the settings file is read.
      {{"report", "-c", "missing.json"}, 1, "error: no input pdf files\n"},
      {{"report", "-c", "missing.json", "a.pdf"}, 1,
       "error: read config \"missing.json\": " + notFound() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joinArgs(c.args));
    RunResult r = run(c.args, cwd.path());
    EXPECT_EQ(r.status, c.status);
    // Only the beginning is compared, because a usage listing follows its heading in the help and
    // option cases.
    EXPECT_TRUE(errorTextStartsWith(r.err, c.errPrefix)) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(DispatchTest, UsageListingIsSortedWithDefaults) {
  TempDir cwd;
  RunResult r = run({"join", "-h"}, cwd.path());
  EXPECT_EQ(r.status, 0);
  std::string config = quoted(settingsBeside(programPath().parent_path()));
  std::vector<std::string> names = {"-bm", "-bookmarks", "-c", "-config", "-nb", "-no-bookmarks",
                                    "-o", "-output", "-p", "-progress", "-t", "-timing"};
  size_t at = r.err.find("Usage of join:\n");
  ASSERT_EQ(at, 0u) << r.err;
  for (const auto& n : names) {
    // Searches on from the previous match, so a name out of order isn't found. A short name also
    // matches the start of a longer one: were "-c" absent, "  -c" would be found at "-config", the
    // next search would stop at the same place, and the check for a greater position would fail.
    size_t next = r.err.find("  " + n, at);
    ASSERT_NE(next, std::string::npos) << n;
    EXPECT_GT(next, at) << n;
    at = next;
  }
  EXPECT_NE(r.err.find("-bookmarks (default true)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("-config string (default " + config + ")"), std::string::npos) << r.err;
}

TEST(DefaultCommandTest, AbsolutePathIsAnInputOutsideWindows) {
  if (programIsWindows()) GTEST_SKIP() << "on Windows a leading \"/\" starts a switch";
  const std::string settings = R"({"defaultCommand":"report","defaultOptions":"-o shop"})";
  InstalledProgram installed(&settings);
  TempDir cwd;
  fs::create_directories(cwd / "in");
  writeA4Pdf(cwd / "in/a.pdf");
  // As a file manager hands over a dropped file: its absolute path, alone or with others.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{fs::absolute(cwd / "in/a.pdf").string()},
        {"in/a.pdf", fs::absolute(cwd / "in").string()}}) {
    SCOPED_TRACE(joinArgs(args));
    // Clears the previous round's output, so that the file found below comes from this run.
    // Nothing happens in the first round, when there is none.
    fs::remove(cwd / "shop.csv");
    RunResult r = runProgram(installed.program, args, cwd.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(cwd / "shop.csv"));
  }
}

TEST(DefaultCommandTest, RunsTheSettingsCommandWithItsOptions) {
  struct Case {
    std::string name;
    std::string settings;  // empty: no settings file
    std::vector<std::string> args;
    // Puts a file named "r" in the working folder, which makes the argument "r" an input instead
    // of the short command.
    bool withFileR;
    int status;
    std::string err;
    std::string producedFile;  // a file the run must leave in the working folder
  };
  // The setting " R " is accepted despite its blanks and capital, whereas "Report" as an argument
  // is taken for a file. Quotes inside defaultOptions keep a blank within one value, so `-o "my
  // out"` with `-f json` leaves "my out.json".
  const std::vector<Case> cases = {
      {"report by default options", R"({"defaultCommand":" R ","defaultOptions":"  -f json -o \"my out\"  "})",
       {"a.pdf"}, false, 0, "", "my out.json"},
      {"capitalised command word is a file name", R"({"defaultCommand":"report","defaultOptions":"-m short"})",
       {"Report", "a.pdf"}, false, 1, "error: input \"Report\": " + notFound() + "\n", ""},
      {"short form with a file of that name", R"({"defaultCommand":"report"})",
       {"r", "a.pdf"}, true, 1, "error: input \"r\" is not a pdf file\n", ""},
      {"empty argument is skipped", R"({"defaultCommand":"report","defaultOptions":"  "})",
       {"", "a.pdf"}, false, 0, "", "report.csv"},
      {"missing settings file", "", {"a.pdf"}, false, 1, "error: read config ", ""},
      {"unterminated quote", R"({"defaultCommand":"report","defaultOptions":"-o \"x"})",
       {"a.pdf"}, false, 1, "error: parse defaultOptions: unterminated quote in \"-o \\\"x\"\n", ""},
      // An unknown command is join, with a warning; the rejected option is said to come
      // from the settings (%s: the settings file beside the program, quoted).
      {"option the command lacks", R"({"defaultCommand":"bogus","defaultOptions":"-m short"})",
       {"a.pdf"}, false, 2,
       "warning: settings %s: unknown defaultCommand \"bogus\" (report, split-ranges, split-formats "
       "or join): join is run\n"
       "error: in defaultOptions of settings %s:\n"
       "flag provided but not defined: -m\nUsage of join:\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledProgram installed(c.settings.empty() ? nullptr : &c.settings);
    TempDir cwd;
    writeA4Pdf(cwd / "a.pdf");
    if (c.withFileR) writeFile(cwd / "r", "not a pdf");
    RunResult r = runProgram(installed.program, c.args, cwd.path());
    EXPECT_EQ(r.status, c.status);
    std::string err = c.err;
    // Fills in every "%s", as the "bogus" case has two. The path is known only once this round's
    // copy is installed.
    for (std::size_t at; (at = err.find("%s")) != std::string::npos;) {
      err.replace(at, 2, quoted(settingsBeside(installed.dir.path())));
    }
    EXPECT_TRUE(errorTextStartsWith(r.err, err)) << r.err;
    // An empty prefix fits any text, so runs that should be silent need this exact check.
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    }
    if (!c.producedFile.empty()) {
      EXPECT_TRUE(fs::exists(cwd / c.producedFile)) << c.producedFile;
    }
  }
}

TEST(DefaultCommandTest, ShortFormWithoutSuchFileIsACommand) {
  TempDir cwd;
  writeA4Pdf(cwd / "a.pdf");
  // The counterpart of the case with a file "r": without one, "r" runs the report, and the options
  // after it are read as its own.
  RunResult r = run({"r", "-f", "json", "a.pdf"}, cwd.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(cwd / "report.json"));
}

TEST(SplitFrontTest, OutputFoldersAreCreatedBeforeTheSplit) {
  TempDir cwd;
  writeA4Pdf(cwd / "a.pdf");
  // Neither "out" nor "r" exists beforehand, so both the split file and the list depend on the
  // program making their folders.
  RunResult r = run({"sf", "-b", "out/order42", "-o", "r/list", "a.pdf"}, cwd.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(cwd / "out/order42 A4 (1 pg.).pdf"));
  EXPECT_TRUE(fs::is_regular_file(cwd / "r/list.csv"));
}

TEST(JoinFrontTest, SettingsAreReadOnlyForAnOutline) {
  TempDir cwd;
  writeA4Pdf(cwd / "a.pdf");
  RunResult withOutline = run({"join", "-c", "missing.json", "a.pdf"}, cwd.path());
  EXPECT_EQ(withOutline.status, 1);
  EXPECT_TRUE(sameErrorText(withOutline.err,
                            "error: read config \"missing.json\": " + notFound() + "\n"))
      << withOutline.err;
  // The failed run must leave no output. This also gives the last check its meaning, since both
  // runs share the folder and the file found there can only come from the second.
  EXPECT_FALSE(fs::exists(cwd / "_join.pdf"));
  // With -nb no outline is made, so the same missing settings file no longer matters.
  RunResult plain = run({"join", "-nb", "-c", "missing.json", "a.pdf"}, cwd.path());
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");
  EXPECT_TRUE(fs::exists(cwd / "_join.pdf"));
}

}  // namespace
}  // namespace entry_e2e_test
}  // namespace e2e
