// End-to-end runs that write Excel workbooks (-f xlsx): each workbook is read back with
// openpyxl by tests/workbook_check.py and compared cell by cell with the JSON report of the
// same run, formulas and their cached values included; how a workbook reaches its name.

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/test_util.h"
#include "program_runner.h"

namespace e2e {
namespace workbook_e2e_test {
namespace {

namespace fs = std::filesystem;

// Prices with cents: A4 at 7.50 and 2.35 a page, other sizes from the area (100 x 150 mm
// is 0.015 m²: 6.75 in colour, 1.80 in black and white).
constexpr const char* kSettings = R"({
  "cpricebase": 450, "bwpricebase": 120,
  "formats": [ { "name": "A4", "h": 297, "w": 210, "cprice": 7.5, "bwprice": 2.35 },
               { "name": "Рулон 914", "h": 1189, "w": 914, "cprice": 0, "bwprice": 0, "roll": "R914" } ]
})";

std::string stream(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

/// A PDF of pages given as (width, height in points, colour page); colour pages fill a red
/// square, the others draw grey.
std::string pdfOf(const std::vector<std::tuple<double, double, bool>>& pages) {
  const int n = static_cast<int>(pages.size());
  std::string kids;
  for (int i = 0; i < n; ++i) kids += std::to_string(3 + i) + " 0 R ";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>"};
  for (int i = 0; i < n; ++i) {
    const auto& [w, h, color] = pages[static_cast<std::size_t>(i)];
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " +
                      std::to_string(h) + "] /Contents " + std::to_string(3 + n + i) + " 0 R >>");
  }
  for (const auto& [w, h, color] : pages) {
    objects.push_back(stream(color ? "1 0 0 rg 72 72 100 100 re f" : "0.4 g 72 72 100 100 re f"));
  }
  return pdf::testing::RawPdf(objects);
}

constexpr double kA4W = 595.28, kA4H = 841.89, kPhotoW = 283.46, kPhotoH = 425.2;
constexpr double kRollW = 2590.87, kRollH = 3370.39;

/// A folder with three inputs whose names need Unicode: Café.pdf (A4 colour, A4 grey, a
/// 100 x 150 photo), "Müller чертёж.pdf" (a roll drawing, then A4 twice) and 报告.pdf
/// (one grey A4 page).
struct Job {
  TempDir dir;
  std::vector<std::string> inputs = {"Café.pdf", "Müller чертёж.pdf", "报告.pdf"};
  Job() {
    writeFile(dir / "settings.json", kSettings);
    writeFile(dir / inputs[0], pdfOf({{kA4W, kA4H, true}, {kA4W, kA4H, false}, {kPhotoW, kPhotoH, true}}));
    writeFile(dir / inputs[1], pdfOf({{kRollW, kRollH, true}, {kA4W, kA4H, false}, {kA4W, kA4H, true}}));
    writeFile(dir / inputs[2], pdfOf({{kA4W, kA4H, false}}));
  }
  RunResult run(std::vector<std::string> args, bool withInputs = true) const {
    args.insert(args.begin() + 1, {"-c", "settings.json"});
    if (withInputs) args.insert(args.end(), inputs.begin(), inputs.end());
    return e2e::run(args, dir.path());
  }
};

/// Runs the checker; "" when it found the workbook right, else what it printed.
std::string check(const std::vector<std::string>& args, const fs::path& cwd, bool* skipped) {
  std::vector<std::string> full = {SHEETSORT_SOURCE_DIR "/tests/workbook_check.py"};
  full.insert(full.end(), args.begin(), args.end());
  RunResult r = runProgram("/usr/bin/python3", full, cwd);
  *skipped = r.status == 3;
  if (r.status == 0) return "";
  return "checker " + describeEnd(r) + ":\n" + r.out + r.err;
}

#define CHECK_WORKBOOK(args, cwd)                                     \
  do {                                                                \
    bool skipped = false;                                             \
    std::string problems = check(args, cwd, &skipped);                \
    if (skipped) GTEST_SKIP() << "python3-openpyxl is not installed"; \
    EXPECT_EQ(problems, "");                                          \
  } while (0)

TEST(WorkbookTest, AnalysisWorkbookHoldsWhatTheJSONReportHolds) {
  if (programIsWindows()) GTEST_SKIP() << "the checker, a Linux program, would run through the Windows wrapper";
  struct Case {
    const char* label;
    std::vector<std::string> options;
    const char* mode;
  };
  const std::vector<Case> cases = {
      {"full", {}, "full"},
      {"short", {"-m", "short"}, "short"},
      {"full with colour", {"-dc"}, "full"},
      {"short with colour", {"-dc", "-m", "short"}, "short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Job job;
    std::vector<std::string> json = {"report", "-f", "json", "-o", "r.json"};
    json.insert(json.end(), c.options.begin(), c.options.end());
    RunResult r = job.run(json);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> xlsx = {"report", "-f", "xlsx", "-o", "r.xlsx"};
    xlsx.insert(xlsx.end(), c.options.begin(), c.options.end());
    r = job.run(xlsx);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(job.dir / "r.xlsx").substr(0, 2), "PK");
    CHECK_WORKBOOK((std::vector<std::string>{"report", "r.xlsx", "r.json", c.mode}), job.dir.path());
  }
}

TEST(WorkbookTest, SplitWorkbooksListEachFileWithItsPagesAndPrices) {
  if (programIsWindows()) GTEST_SKIP() << "the checker, a Linux program, would run through the Windows wrapper";
  struct Case {
    const char* command;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"split-ranges", {}},
      {"split-formats", {}},
      {"split-ranges", {"-dc"}},
      {"split-formats", {"-dc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.options.empty() ? "" : " -dc"));
    Job job;
    std::vector<std::string> analysis = {"report", "-f", "json", "-o", "analysis.json"};
    analysis.insert(analysis.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(job.run(analysis).status, 0);
    std::vector<std::string> json = {c.command, "-f", "json", "-b", "json/part"};
    json.insert(json.end(), c.options.begin(), c.options.end());
    RunResult r = job.run(json);
    ASSERT_EQ(r.status, 0) << r.err;
    // The default report name, beside the PDF files.
    std::vector<std::string> xlsx = {c.command, "-f", "xlsx", "-b", "xlsx/part"};
    xlsx.insert(xlsx.end(), c.options.begin(), c.options.end());
    r = job.run(xlsx);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string name = std::string(c.command) + "-report";
    ASSERT_TRUE(fs::exists(job.dir / "xlsx" / (name + ".xlsx")));
    CHECK_WORKBOOK((std::vector<std::string>{"split", "xlsx/" + name + ".xlsx",
                                             "json/" + name + ".json", "analysis.json"}),
                   job.dir.path());
  }
}

TEST(WorkbookTest, DefaultNameAndAddedExtension) {
  Job job;
  RunResult r = job.run({"report", "-f", "xlsx"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(job.dir / "report.xlsx"));
  EXPECT_FALSE(fs::exists(job.dir / "report.json"));
  // -o without an extension gets the format's.
  r = job.run({"report", "-f", "xlsx", "-o", "orders"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(job.dir / "orders.xlsx"));
}

// A workbook is in place complete or not at all: a failure keeps the file that was there,
// and the scratch file the library wrote is gone either way.
TEST(WorkbookTest, FailureKeepsThePreviousFileAndLeavesNoScratch) {
  if (programIsWindows()) GTEST_SKIP() << "TMPDIR is a POSIX variable";
  Job job;
  TempDir scratch;
  writeFile(job.dir / "report.xlsx", "previous");
  std::vector<std::string> env = {"TMPDIR=" + scratch.path().string()};
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"unknown mode", {"report", "-c", "settings.json", "-f", "xlsx", "-m", "Full", "Café.pdf"},
       "error: unsupported report mode: Full\n"},
      {"missing folder",
       {"report", "-c", "settings.json", "-f", "xlsx", "-o", "no/such/r.xlsx", "Café.pdf"},
       "error: create \"no/such/r.xlsx\": " + notFound() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RunResult r = runProgram(programPath(), c.args, job.dir.path(), env);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(sameErrorText(r.err, c.error)) << r.err;
    EXPECT_EQ(readFile(job.dir / "report.xlsx"), "previous");
    EXPECT_TRUE(fs::is_empty(scratch.path())) << "scratch files left in TMPDIR";
  }
  RunResult r = runProgram(programPath(), {"report", "-c", "settings.json", "-f", "xlsx", "Café.pdf"},
                           job.dir.path(), env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(job.dir / "report.xlsx").substr(0, 2), "PK");
  EXPECT_TRUE(fs::is_empty(scratch.path())) << "scratch files left in TMPDIR";
}

}  // namespace
}  // namespace workbook_e2e_test
}  // namespace e2e
