// End-to-end runs of what a shop meets around the numbers: inputs that cannot be read
// (what the message says, and -skip-unreadable), settings that are probably wrong
// (warnings and check-settings), and a default call whose settings are mistyped.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/testing/pdf_builder.h"
#include "program_runner.h"

namespace e2e {
namespace shop_e2e_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettings = R"({
  "cpricebase": 450, "bwpricebase": 150,
  "formats": [ { "name": "A4", "h": 297, "w": 210, "cprice": 15, "bwprice": 5 } ]
})";

std::string a4Pdf(int pages) {
  std::vector<pdf::testing::Node> kids;
  for (int i = 0; i < pages; ++i) kids.push_back(pdf::testing::Page({0, 0, 595, 842}));
  return pdf::testing::BuildPdf(pdf::testing::Pages(kids));
}

/// The unreadable inputs of a shop's day, each with what the program says about it.
struct Unreadable {
  const char* name;
  std::string reason;
};
const std::vector<Unreadable> kUnreadable = {
    {"empty.pdf", "is empty"},
    {"letter.pdf", "is not a PDF (no %PDF header)"},  // a .docx renamed
    {"cut.pdf",
     "is damaged beyond repair (unable to find trailer dictionary while recovering damaged file)"},
    {"locked.pdf", "needs a password"},
};

struct Job {
  TempDir dir;
  Job() {
    writeFile(dir / "settings.json", kSettings);
    writeFile(dir / "a.pdf", a4Pdf(2));
    writeFile(dir / "empty.pdf", "");
    writeFile(dir / "letter.pdf", "PK\x03\x04" + std::string(3000, 'w'));
    writeFile(dir / "cut.pdf", a4Pdf(3).substr(0, 20));
    // The qpdf program (scripts/setup.sh) locks a copy with a user password.
    RunResult locked = runProgram("/usr/bin/qpdf",
                                  {"--encrypt", "secret", "owner", "256", "--", "a.pdf", "locked.pdf"},
                                  dir.path());
    EXPECT_EQ(locked.status, 0) << locked.err;
  }
  RunResult run(std::vector<std::string> args) const { return e2e::run(args, dir.path()); }
};

TEST(UnreadableInputTest, TheErrorSaysWhatTheFileIs) {
  if (programIsWindows()) GTEST_SKIP() << "the locked file is made with the qpdf program, which would run through the Windows wrapper";
  Job job;
  for (const Unreadable& u : kUnreadable) {
    SCOPED_TRACE(u.name);
    RunResult r = job.run({"report", "-c", "settings.json", "a.pdf", u.name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: collect pages \"" + std::string(u.name) + "\": boxes \"" + u.name +
                         "\": " + u.reason + "\n");
    EXPECT_FALSE(fs::exists(job.dir / "report.csv"));
  }
}

TEST(UnreadableInputTest, SkippedFilesAreWarnedAboutAndListed) {
  if (programIsWindows()) GTEST_SKIP() << "the locked file is made with the qpdf program, which would run through the Windows wrapper";
  Job job;
  std::vector<std::string> inputs = {"empty.pdf", "a.pdf"};
  std::string warnings;
  for (std::size_t i = 1; i < kUnreadable.size(); ++i) inputs.push_back(kUnreadable[i].name);
  for (const Unreadable& u : kUnreadable) {
    warnings += "warning: \"" + std::string(u.name) + "\": not read: " + u.reason + "\n";
  }
  struct Case {
    const char* label;
    std::vector<std::string> options;
    const char* settings;
  };
  const std::vector<Case> cases = {
      {"-su", {"-su"}, kSettings},
      {"-skip-unreadable", {"-skip-unreadable"}, kSettings},
      {"the settings key", {}, R"({"skipUnreadable": true, "cpricebase": 450, "bwpricebase": 150,
        "formats": [ { "name": "A4", "h": 297, "w": 210, "cprice": 15, "bwprice": 5 } ]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(job.dir / "s.json", c.settings);
    std::vector<std::string> args = {"report", "-c", "s.json", "-m", "short", "-o", "r.csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), inputs.begin(), inputs.end());
    RunResult r = job.run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, warnings);
    std::string skipped = "\r\nskipped\r\nsource_file;reason\r\n";
    for (const Unreadable& u : kUnreadable) skipped += std::string(u.name) + ";" + u.reason + "\r\n";
    EXPECT_EQ(readFile(job.dir / "r.csv"),
              "sep=;\r\nsummary\r\nsource_files;a.pdf\r\ntotal_pages;2\r\n"
              "format_name;page_count;width_mm;height_mm;std;color_cost;bw_cost;roll;total_area_m2\r\n"
              "A4;2;210;297;Yes;30;10;;0,12\r\n" + skipped);
  }

  // JSON: the list under "skipped_files", after the summary.
  RunResult r = job.run({"report", "-c", "settings.json", "-su", "-f", "json", "-m", "short", "a.pdf",
                         "empty.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(job.dir / "report.json"), R"({
  "summary": {
    "total_pages": 2,
    "items": [
      {
        "format_name": "A4",
        "page_count": 2,
        "width_mm": 210,
        "height_mm": 297,
        "std": "Yes",
        "color_cost": 30,
        "bw_cost": 10,
        "total_area_m2": 0.12
      }
    ]
  },
  "skipped_files": [
    {
      "source_file": "empty.pdf",
      "reason": "is empty"
    }
  ]
}
)");
}

TEST(UnreadableInputTest, NothingReadIsAFailure) {
  if (programIsWindows()) GTEST_SKIP() << "the locked file is made with the qpdf program, which would run through the Windows wrapper";
  Job job;
  for (const char* command : {"report", "split-ranges", "split-formats"}) {
    SCOPED_TRACE(command);
    RunResult r = job.run({command, "-c", "settings.json", "-su", "empty.pdf", "locked.pdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "warning: \"empty.pdf\": not read: is empty\n"
              "warning: \"locked.pdf\": not read: needs a password\n"
              "error: no input pdf file could be read\n");
  }
}

// -su=false on the command line wins over "skipUnreadable": true, as every switch that both
// can set does.
TEST(UnreadableInputTest, TheCommandLineWinsOverTheSettingsKey) {
  if (programIsWindows()) GTEST_SKIP() << "the locked file is made with the qpdf program, which would run through the Windows wrapper";
  Job job;
  writeFile(job.dir / "s.json", R"({"skipUnreadable": true, "cpricebase": 450, "bwpricebase": 150,
      "formats": [ { "name": "A4", "h": 297, "w": 210, "cprice": 15, "bwprice": 5 } ]})");
  for (const char* off : {"-su=false", "-skip-unreadable=false"}) {
    SCOPED_TRACE(off);
    RunResult r = job.run({"report", "-c", "s.json", off, "a.pdf", "empty.pdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: collect pages \"empty.pdf\": boxes \"empty.pdf\": is empty\n");
  }
  RunResult r = job.run({"report", "-c", "settings.json", "-skip-unreadable=false", "-su", "a.pdf",
                         "empty.pdf"});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(UnreadableInputTest, ASplitGoesOnOverTheFilesItCanRead) {
  if (programIsWindows()) GTEST_SKIP() << "the locked file is made with the qpdf program, which would run through the Windows wrapper";
  Job job;
  RunResult r = job.run({"split-formats", "-c", "settings.json", "-su", "-f", "json", "-b", "out/job",
                         "cut.pdf", "a.pdf", "letter.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: \"cut.pdf\": not read: is damaged beyond repair ("), std::string::npos);
  EXPECT_NE(r.err.find("warning: \"letter.pdf\": not read: is not a PDF (no %PDF header)\n"),
            std::string::npos);
  const std::string report = readFile(job.dir / "out" / "split-formats-report.json");
  EXPECT_NE(report.find("\"source_files\": [\n    \"a.pdf\"\n  ],"), std::string::npos) << report;
  EXPECT_NE(report.find("\"skipped_files\": [\n    {\n      \"source_file\": \"cut.pdf\","),
            std::string::npos)
      << report;
  EXPECT_TRUE(fs::exists(job.dir / "out" / "job A4 (2 pg.).pdf") ||
              !fs::is_empty(job.dir / "out"));
}

// Each settings mistake gives one warning line naming the file; the run goes on as before.
TEST(SettingsWarningTest, EachMistakeIsOneLineAndTheRunGoesOn) {
  Job job;
  struct Case {
    const char* label;
    const char* settings;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"British spelling", R"({"detectColour": true})",
       "unknown key \"detectColour\" is ignored, did you mean \"detectColor\"?"},
      {"page box by its PDF name", R"({"useSizeBox": "TrimBox"})",
       "unknown page box \"TrimBox\" (media, crop, trim, bleed or art): the crop box is measured"},
      {"format without w", R"({"formats": [{"name": "A4", "h": 297}]})",
       "format 1 \"A4\": side \"w\" is missing: no page matches it"},
      {"negative price", R"({"formats": [{"name": "A4", "h": 297, "w": 210, "cprice": -15}]})",
       "format 1 \"A4\": negative cprice -15 counts as 0: the price is computed from cpricebase"},
      {"negative tolerance", R"({"inAcc": -1})",
       "negative inAcc -1 counts as not given: the default is used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeFile(job.dir / "s.json", c.settings);
    RunResult r = job.run({"report", "-c", "s.json", "-o", "r.csv", "a.pdf"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "warning: settings \"s.json\": " + c.warning + "\n");
    EXPECT_TRUE(fs::exists(job.dir / "r.csv"));

    // check-settings: the settings as read on standard output, the same warning, status 1.
    r = job.run({"check-settings", "-c", "s.json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "warning: settings \"s.json\": " + c.warning + "\n");
    EXPECT_NE(r.out.find("settings \"s.json\", as the program reads them:\n"), std::string::npos);
  }
}

TEST(CheckSettingsTest, AGoodFileIsShownAsRead) {
  Job job;
  writeFile(job.dir / "s.json", R"({"inAcc": 3, "useSizeBox": "trim", "cpricebase": 450,
    "bwpricebase": 150, "defaultCommand": "SF", "defaultOptions": " -j 2 ",
    "formats": [{"name": "A4", "h": 297, "w": 210, "cprice": 15},
                {"name": "A1", "h": 841, "w": 594, "roll": "R610"}]})");
  RunResult r = job.run({"check-settings", "-c", "s.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "settings \"s.json\", as the program reads them:\n"
            "  inAcc: 3 mm either way on each side\n"
            "  useSizeBox: \"trim\": the trim box is measured\n"
            "  addRollSize: false\n"
            "  detectColor: false\n"
            "  colorTolerance: 0.05\n"
            "  skipUnreadable: false\n"
            "  cpricebase: 450 per m²\n"
            "  bwpricebase: 150 per m²\n"
            "  defaultCommand: split-formats\n"
            "  defaultOptions: -j 2\n"
            "formats, in the order a page is matched (colour, black and white):\n"
            "  1. \"A4\" 210 x 297 mm: 15 (fixed), 9.36 (bwpricebase 150 x 0.0624 m²)\n"
            "  2. \"A1\" 594 x 841 mm: 224.8 (cpricebase 450 x 0.4996 m²), 74.93 (bwpricebase 150 x "
            "0.4996 m²), roll \"R610\"\n");

  r = job.run({"check-settings", "-c", "missing.json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(sameErrorText(r.err, "error: read config \"missing.json\": " + notFound() + "\n")) << r.err;
}

/// A copy of the program with `settings` beside it, for calls with file names alone.
struct Installed {
  TempDir dir;
  fs::path program;
  explicit Installed(const std::string& settings) {
    program = dir / programPath().filename().string();
    fs::copy_file(programPath(), program);
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
    writeFile(dir / "sheetprefs.json", settings);
  }
};

TEST(DefaultCallTest, MistypedSettingsAreNamed) {
  Job job;
  struct Case {
    const char* label;
    const char* settings;
    int status;
    std::string errStart;  ///< what standard error begins with, %s for the settings path
    const char* output;    ///< the file the call writes, if any
  };
  const std::vector<Case> cases = {
      {"unknown command, no options", R"({"defaultCommand": "reprot"})", 0,
       "warning: settings %s: unknown defaultCommand \"reprot\" (report, split-ranges, split-formats "
       "or join): join is run\n",
       "_join.pdf"},
      {"unknown command, an option join lacks", R"({"defaultCommand": "reprot", "defaultOptions": "-f json"})",
       2,
       "warning: settings %s: unknown defaultCommand \"reprot\" (report, split-ranges, split-formats "
       "or join): join is run\n"
       "error: in defaultOptions of settings %s:\n"
       "flag provided but not defined: -f\n"
       "Usage of join:\n",
       nullptr},
      {"known command, good options", R"({"defaultCommand": "r", "defaultOptions": "-f json",
        "formats": [{"name": "A4", "h": 297, "w": 210}]})", 0, "", "report.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Installed installed(c.settings);
    TempDir cwd;
    writeFile(cwd / "a.pdf", a4Pdf(1));
    RunResult r = runProgram(installed.program, {"a.pdf"}, cwd.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string want = c.errStart;
    const std::string path = quoted(settingsBeside(installed.dir.path()));
    for (std::size_t at; (at = want.find("%s")) != std::string::npos;) want.replace(at, 2, path);
    EXPECT_EQ(r.err.substr(0, want.size()), want);
    if (c.output != nullptr) {
      EXPECT_TRUE(fs::exists(cwd / c.output));
    }
  }
}

}  // namespace
}  // namespace shop_e2e_test
}  // namespace e2e
