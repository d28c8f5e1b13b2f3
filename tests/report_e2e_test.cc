// End-to-end runs of `sheetsort report`: output names, formats and modes, option merging,
// console lines, and the exact bytes of the report files.

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "pdf/test_util.h"
#include "pdf/testing/pdf_builder.h"
#include "program_runner.h"

namespace e2e {
namespace report_e2e_test {
namespace {

namespace fs = std::filesystem;
using pdf::testing::Node;
using pdf::testing::Page;
using pdf::testing::Pages;

// A4 is the one format listed here, so the 100 x 150 mm page of b.pdf matches no entry and must
// come out under the made-up name "100x150" with std "No". The expected costs below depend on
// these numbers: two A4 pages at cprice 15 and bwprice 5 give 30 and 10.
constexpr const char* kSettings = R"({
  "cpricebase": 450, "bwpricebase": 150,
  "formats": [ { "name": "A4", "h": 297, "w": 210, "cprice": 15, "bwprice": 5 } ]
})";

/// A working folder with settings.json, a.pdf (two A4 pages) and b.pdf (one 100 x 150 mm
/// page).
struct Job {
  // Working folder of each run started through report(), so the tests can pass bare file names. It
  // goes away with the Job, which is why reports are read while the Job is still alive.
  TempDir dir;
  // Page boxes are in points of 1/72 inch: 595 x 842 is 209.9 x 297.04 mm, and 283.5 x 425.2 is
  // 100.01 x 150.00 mm. Neither is a whole number of millimetres, so the expected "210;297" and
  // "100;150" also cover the rounding.
  Job() {
    writeFile(dir / "settings.json", kSettings);
    write("a.pdf", Pages({Page({0, 0, 595, 842}), Page({0, 0, 595, 842})}));
    write("b.pdf", Pages({Page({0, 0, 283.5, 425.2})}));
  }
  // Must return void because ASSERT_TRUE leaves the function with a plain return. A failed write
  // therefore ends this call and marks the test failed, but the caller, including the constructor,
  // carries on.
  void write(const std::string& name, const Node& root) const {
    // Lets a name carry folders, as "docs/a/c.pdf" does. For a bare name the parent is the working
    // folder itself, which already exists, and the call then changes nothing.
    fs::create_directories((dir / name).parent_path());
    ASSERT_TRUE(pdf::testing::WritePdf(root, (dir / name).string()).has_value());
  }
  // Puts the command and "-c settings.json" in front of the test's own arguments. A test that
  // needs another settings file given by -c, or another command, has to call run() or runProgram()
  // itself.
  RunResult report(std::vector<std::string> args) const {
    args.insert(args.begin(), {"report", "-c", "settings.json"});
    return run(args, dir.path());
  }
  // Places the options before the inputs: {"-o", "out"} with {"a.pdf"} runs as "report -c
  // settings.json -o out a.pdf".
  RunResult reportWith(std::vector<std::string> options, std::vector<std::string> inputs) const {
    options.insert(options.end(), inputs.begin(), inputs.end());
    return report(options);
  }
};

// The last line gets its line end too, and an empty string becomes a blank line, which is how the
// expected CSV separates its sections.
std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// Areas are summed per format and shown with two decimals and a decimal comma: 2 x 0.210 x 0.297 =
// 0.1247 gives "0,12", and 0.100 x 0.150 = 0.015 gives "0,02". merged_page counts on across the
// inputs, so page 1 of b.pdf is 3 after the two pages of a.pdf.
const std::string kFullCSV = crlf({
    "sep=;",
    "summary",
    "source_files;a.pdf;b.pdf",
    "total_pages;3",
    "format_name;page_count;width_mm;height_mm;std;color_cost;bw_cost;roll;total_area_m2",
    "A4;2;210;297;Yes;30;10;;0,12",
    "100x150;1;100;150;No;15;5;;0,02",
    "",
    "ranges",
    "merged_page_start;merged_page_end;page_count;format_name;width_mm;height_mm;std;color_cost;bw_cost;roll",
    "1;2;2;A4;210;297;Yes;30;10;",
    "3;3;1;100x150;100;150;No;15;5;",
    "",
    "pages",
    "source_file;source_page;merged_page;width_mm;height_mm;format_name;std;color_cost;bw_cost;roll",
    "a.pdf;1;1;210;297;A4;Yes;15;5;",
    "a.pdf;2;2;210;297;A4;Yes;15;5;",
    "b.pdf;1;3;100;150;100x150;No;15;5;",
});

// Same figures as the CSV summary, but as JSON numbers with a decimal point (0.12, not "0,12").
// Short mode drops the pages and ranges sections, and the text ends with a line feed after the
// closing brace.
const std::string kShortJSON = R"({
  "summary": {
    "total_pages": 3,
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
      },
      {
        "format_name": "100x150",
        "page_count": 1,
        "width_mm": 100,
        "height_mm": 150,
        "std": "No",
        "color_cost": 15,
        "bw_cost": 5,
        "total_area_m2": 0.02
      }
    ]
  }
}
)";

// With no -o, -f or -m the run must choose report.csv, CSV and full mode by itself. Both output
// streams must stay empty, since neither -p nor -t is given.
TEST(ReportCommandTest, FullCSVReportBytes) {
  Job job;
  RunResult r = job.report({"a.pdf", "b.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(readFile(job.dir / "report.csv"), kFullCSV);
}

TEST(ReportCommandTest, ShortJSONReportBytes) {
  Job job;
  RunResult r = job.report({"-f", "json", "-m", "short", "a.pdf", "b.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(job.dir / "report.json"), kShortJSON);
}

// The inputs are given as b.pdf, a.pdf, so the numbering must follow the command line and not the
// names: b.pdf holds merged page 1 and the second page of a.pdf holds 3.
TEST(ReportCommandTest, FullJSONReportHoldsPagesInMergedOrder) {
  Job job;
  RunResult r = job.report({"-f", "json", "b.pdf", "a.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string json = readFile(job.dir / "report.json");
  // duration_ms, when present, comes first; then pages, ranges, summary.
  size_t pages = json.find("\n  \"pages\": [");
  // The line feed and two-space indent in the searched text pin the key to the top level of the
  // document, so the same word deeper in the tree does not match.
  size_t ranges = json.find("\n  \"ranges\": [");
  size_t summary = json.find("\n  \"summary\": {");
  ASSERT_NE(pages, std::string::npos) << json;
  EXPECT_LT(pages, ranges);
  EXPECT_LT(ranges, summary);
  // One search over several lines also proves that these keys stand next to each other in this
  // order and belong to the same page object.
  EXPECT_NE(json.find(R"("source_file": "b.pdf",
      "source_page": 1,
      "merged_page": 1,
      "width_mm": 100,
      "height_mm": 150,)"), std::string::npos) << json;
  // Pages in the JSON keep a tenth of a millimetre where the CSV shows whole ones: 595 x 25.4 / 72
  // = 209.903 gives 209.9, and 842 gives 297.04, shown as 297. The small difference from 210 must
  // not cost the page its A4 name.
  EXPECT_NE(json.find(R"("merged_page": 3,
      "width_mm": 209.9,
      "height_mm": 297,
      "format_name": "A4",)"), std::string::npos) << json;
}

TEST(ReportCommandTest, OutputNamesFormatsAndModes) {
  struct Case {
    std::vector<std::string> options;
    std::string file;    // the report the run must write
    bool json;           // whether it holds JSON (else CSV)
    bool shortMode;
  };
  // The rows fix these rules: a name without an extension gets that of the format, while "out.txt"
  // is kept as given; a repeated option takes its last value; blanks around a name are cut. A
  // short option beats its long form unless it holds the default, so "-m short" wins over "full",
  // yet "-m full" gives way to "-report-mode short".
  const std::vector<Case> cases = {
      {{}, "report.csv", false, false},
      {{"-o", "out"}, "out.csv", false, false},
      {{"-f", "json", "-o", "out"}, "out.json", true, false},
      {{"-o", "out.txt", "-f", "json"}, "out.txt", true, false},
      {{"-f", "json"}, "report.json", true, false},
      {{"--output-format=json"}, "report.json", true, false},
      // A short option with its default value leaves the long one in force.
      {{"-f", "csv", "-output-format", "json"}, "report.json", true, false},
      {{"-m", "short", "-report-mode", "full"}, "report.csv", false, true},
      {{"-report-mode", "short", "-m", "full"}, "report.csv", false, true},
      {{"-o", "a", "-o", "b"}, "b.csv", false, false},
      {{"-o", "  spaced  "}, "spaced.csv", false, false},
      {{"-output", "long", "-o", "short"}, "short.csv", false, false},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& o : c.options) label += o + " ";
    SCOPED_TRACE(label);
    // A new folder for each case: several cases write report.csv or report.json, and a file left
    // by an earlier one could otherwise pass for this run's report.
    Job job;
    RunResult r = job.reportWith(c.options, {"a.pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string content = readFile(job.dir / c.file);
    ASSERT_FALSE(content.empty()) << c.file;
    // The content is checked apart from the name, because "out.txt" says nothing about the format:
    // JSON opens with a brace, CSV with its separator line.
    EXPECT_EQ(content.rfind(c.json ? "{\n" : "sep=;\r\n", 0), 0u);
    // In the CSV the section title has to stand on a line of its own, hence the line ends on both
    // sides of it.
    bool hasRanges = content.find(c.json ? "\"ranges\"" : "\r\nranges\r\n") != std::string::npos;
    EXPECT_EQ(hasRanges, !c.shortMode);
  }
}

TEST(ReportCommandTest, FormatAndModeAreCheckedByTheWriterAfterTheAnalysis) {
  // One Job serves every case on purpose: "previous report" is written once and must survive each
  // failing run in turn.
  Job job;
  writeFile(job.dir / "broken.pdf", "%PDF-1.4\nnot really\n");
  writeFile(job.dir / "report.csv", "previous report");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // Values are compared with case, so "CSV" and "Full" are refused although "csv" and "full" are
  // valid.
  const std::vector<Case> cases = {
      {{"-f", "xml", "a.pdf"}, "error: unsupported output format: xml\n"},
      {{"-f", "CSV", "a.pdf"}, "error: unsupported output format: CSV\n"},
      {{"-m", "Full", "a.pdf"}, "error: unsupported report mode: Full\n"},
      // The analysis runs first, so a bad file is reported before a bad format.
      {{"-f", "xml", "broken.pdf"}, "error: collect pages \"broken.pdf\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    RunResult r = job.report(c.args);
    EXPECT_EQ(r.status, 1);
    // Compared as a prefix because the last case stops where the reason for the unreadable PDF
    // begins.
    EXPECT_TRUE(errorTextStartsWith(r.err, c.err)) << r.err;
    EXPECT_FALSE(fs::exists(job.dir / "report.xml"));
    // A rejected mode leaves an earlier report as it was.
    EXPECT_EQ(readFile(job.dir / "report.csv"), "previous report");
  }
}

TEST(ReportCommandTest, ShortConfigOptionWinsUnlessItIsTheDefault) {
  Job job;
  writeFile(job.dir / "other.json",
            R"({"formats":[{"name":"Letter-ish","h":297,"w":210}]})");
  // This path is the default value of -c. Passing it must count as not having given -c, so that
  // the long -config with other.json decides.
  std::string defaultConfig = settingsBeside(programPath().parent_path());
  // Uses run() because report() would add "-c settings.json", a value other than the default,
  // which would win over -config.
  RunResult r = run({"report", "-c", defaultConfig, "-config", "other.json", "a.pdf"},
                    job.dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // other.json gives the A4 size a different name, so finding that name in the report proves which
  // settings file was read.
  EXPECT_NE(readFile(job.dir / "report.csv").find("Letter-ish"), std::string::npos);
}

TEST(ReportCommandTest, TimingPrintsExactlyOneLine) {
  Job job;
  RunResult r = job.report({"-t", "a.pdf", "b.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  // regex_match has to cover the whole of standard error, so one extra line or a missing line end
  // fails the test; the number of milliseconds is left open.
  EXPECT_TRUE(std::regex_match(r.err, std::regex("\\[time\\] report analyze = [0-9]+ ms\n")))
      << r.err;
}

TEST(ReportCommandTest, ProgressPrintsOneLinePerPage) {
  Job job;
  RunResult r = job.report({"-p", "a.pdf", "b.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The total of 3 stands in the first line already, so the pages of every input must be counted
  // before progress is printed.
  EXPECT_EQ(r.err,
            "[progress] 1/3 done: a.pdf\n"
            "[progress] 2/3 done: a.pdf\n"
            "[progress] 3/3 done: b.pdf\n");
}

TEST(ReportCommandTest, FolderInputIsReadInNameOrder) {
  Job job;
  job.write("docs/b.pdf", Pages({Page({0, 0, 283.5, 425.2})}));
  // The upper-case extension has to be accepted as a PDF, and the capital A sorts before the
  // folder "a" because the order is by character code.
  job.write("docs/A.PDF", Pages({Page({0, 0, 595, 842})}));
  job.write("docs/a/c.pdf", Pages({Page({0, 0, 842, 595})}));
  RunResult r = job.report({"-p", "./docs"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The subfolder is entered at the place of its own name: "A.PDF", then "a" with c.pdf in it,
  // then "b.pdf". Progress shows the bare file name without its folders.
  EXPECT_EQ(r.err,
            "[progress] 1/3 done: A.PDF\n"
            "[progress] 2/3 done: c.pdf\n"
            "[progress] 3/3 done: b.pdf\n");
}

TEST(ReportCommandTest, NamesWithABracketAreFilesWhenTheyExist) {
  // Copies and scans as a shop's customers name them, dropped on the program.
  Job job;
  job.write("Invoice [copy].pdf", Pages({Page({0, 0, 595, 842})}));
  job.write("scan[1.pdf", Pages({Page({0, 0, 283.5, 425.2})}));
  job.write("box [2]/c.pdf", Pages({Page({0, 0, 595, 842})}));
  // As patterns these names would fail: "[copy]" stands for a single one of the letters c, o, p,
  // y, and "scan[1.pdf" never closes its bracket. An existing file or folder of that exact name
  // must be taken first.
  RunResult r = job.report({"-p", "Invoice [copy].pdf", "scan[1.pdf", "box [2]"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "[progress] 1/3 done: Invoice [copy].pdf\n"
            "[progress] 2/3 done: scan[1.pdf\n"
            "[progress] 3/3 done: c.pdf\n");

  // Names of nothing are still patterns, with the messages patterns give.
  struct Case {
    std::string arg;
    std::string err;
  };
  // Neither name exists, so both are read as patterns. The first has an unclosed bracket and is a
  // syntax error; the second is valid and would match "Invoice c2.pdf", but nothing here fits it.
  const std::vector<Case> cases = {
      {"scan[2.pdf", "error: bad wildcard \"scan[2.pdf\": syntax error in pattern\n"},
      {"Invoice [copy]2.pdf", "error: no files matched \"Invoice [copy]2.pdf\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    RunResult bad = job.report({c.arg});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, c.err);
  }
}

TEST(ReportCommandTest, CyrillicNamesAreWrittenInWindows1251) {
  Job job;
  job.write("заказ №5.pdf", Pages({Page({0, 0, 595, 842})}));
  RunResult r = job.report({"-m", "short", "заказ №5.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string csv = readFile(job.dir / "report.csv");
  // One byte per character: E7 E0 EA E0 E7 spells the word and B9 is the number sign. The literal
  // is split before "5.pdf" because a hex escape takes every hex digit that follows, and the 5
  // would become part of it.
  EXPECT_NE(csv.find("source_files;\xE7\xE0\xEA\xE0\xE7 \xB9" "5.pdf\r\n"), std::string::npos)
      << csv;
}

// A report that cannot be written whole leaves the previous one, or none, never one cut
// short (it once kept the text up to the character).
TEST(ReportCommandTest, NameOutsideWindows1251FailsAndKeepsThePreviousReport) {
  Job job;
  // The letter ü has no code in Windows-1251, so the name can be read from disk but not written to
  // the CSV.
  job.write("Müller.pdf", Pages({Page({0, 0, 595, 842})}));
  // The order matters, as both rounds share one folder: the first must find no report and leave
  // none, and only then does the second put one there to be kept.
  for (bool previous : {false, true}) {
    SCOPED_TRACE(previous ? "previous report" : "no report before");
    if (previous) writeFile(job.dir / "report.csv", "previous report");
    RunResult r = job.report({"-m", "short", "Müller.pdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("error: encoding:", 0), 0u) << r.err;
    EXPECT_EQ(fs::exists(job.dir / "report.csv"), previous);
    if (previous) {
      EXPECT_EQ(readFile(job.dir / "report.csv"), "previous report");
    }
    // A failed run must not leave a half-written file under a temporary name either.
    for (const auto& e : fs::directory_iterator(job.dir.path())) {
      EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
    }
  }
}

TEST(ReportCommandTest, DamagedInputIsAnErrorNotACrash) {
  Job job;
  std::string good = readFile(job.dir / "a.pdf");
  // Half the length cuts off the end of the file, where a PDF keeps its cross-reference table and
  // trailer.
  writeFile(job.dir / "cut.pdf", good.substr(0, good.size() / 2));
  writeFile(job.dir / "empty.pdf", "");
  for (const std::string name : {"cut.pdf", "empty.pdf"}) {
    SCOPED_TRACE(name);
    RunResult r = job.report({"a.pdf", name});
    // A cut file may be repaired by the library; either way the run ends cleanly.
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status;
    if (r.status == 1) {
      EXPECT_EQ(r.err.rfind("error: collect pages \"" + name + "\": ", 0), 0u) << r.err;
    }
    // Warnings of the PDF library must not reach the user, whichever way the run ends.
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
  }
}

// Page trees as shops receive them, damaged or hostile: each run ends at once with the
// pages readers show, or with one clear error line.
TEST(ReportCommandTest, DamagedPageTreesGiveThePagesReadersShowOrOneError) {
  // The object references count on RawPdf numbering its strings from 1 in order: the catalog is
  // object 1 and the root of the page tree object 2.
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string a4Root = "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 595 842] >>";
  std::vector<std::string> deep = {catalog};
  // Round i makes object i + 2, whose child is i + 3 and whose parent is i + 1. The first, object
  // 2, carries the only page size; the last, object 25001, points to 25002, the page added after
  // the loop, which must inherit its size through all the levels. A reader that recurses per level
  // risks running out of stack.
  for (int i = 0; i < 25000; ++i) {
    deep.push_back("<< /Type /Pages /Kids [" + std::to_string(i + 3) + " 0 R] /Count 1" +
                   (i == 0 ? " /MediaBox [0 0 595 842]" : " /Parent " + std::to_string(i + 1) + " 0 R") +
                   " >>");
  }
  deep.push_back("<< /Type /Page /Parent 25001 0 R >>");
  struct Case {
    const char* name;
    std::string pdf;
    int pages;  // A4 pages in the report; 0: the run fails with `error`
    std::string error;
  };
  // Where a page's /Parent is missing, points to itself or names the A3 orphan, the size must come
  // from the nodes that lead down to the page. In the loop case the root lists page 3 twice and
  // itself once: the page counts twice, the root's reference to itself adds nothing, and /Count 1
  // does not decide.
  const std::vector<Case> cases = {
      {"a string left open in an inner /Kids array: the tree leads to no page, the page object counts",
       "%PDF-1.4\n1 0 obj<</Pages 2 0 R/Type/Catalog>>endobj\n2 0 obj<</Kids[3 0 R]/Type/Pages/"
       "Count 1>>endobj\n3 0 obj<</Kids[4 0 R(]/Type/Pages/Parent 2 0 R>>endobj\n4 0 obj<</Type/"
       "Page/Parent 3 0 R/MediaBox[0 0 595 842]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n",
       1, ""},
      {"a tree without pages", pdf::testing::RawPdf({catalog, "<< /Type /Pages /Kids [] /Count 0 >>"}),
       0, "error: pdf \"in.pdf\": no pages found\n"},
      {"25,000 levels of /Pages nodes", pdf::testing::RawPdf(deep), 1, ""},
      {"a page without /Parent", pdf::testing::RawPdf({catalog, a4Root, "<< /Type /Page >>"}), 1, ""},
      {"a page whose /Parent is itself", pdf::testing::RawPdf({catalog, a4Root, "<< /Type /Page /Parent 3 0 R >>"}),
       1, ""},
      {"a page whose /Parent is an orphan A3 node",
       pdf::testing::RawPdf({catalog, a4Root, "<< /Type /Page /Parent 4 0 R >>",
               "<< /Type /Pages /Kids [] /Count 0 /MediaBox [0 0 842 1191] >>"}),
       1, ""},
      {"a loop in the page tree",
       pdf::testing::RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R 2 0 R 3 0 R] /Count 1 /MediaBox [0 0 595 842] >>",
               "<< /Type /Page /Parent 2 0 R >>"}),
       2, ""},
      {"a catalog without /Pages",
       pdf::testing::RawPdf({"<< /Type /Catalog >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /MediaBox [0 0 595 842] >>"}),
       1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    writeFile(job.dir / "in.pdf", c.pdf);
    RunResult r = job.report({"-f", "json", "in.pdf"});
    if (c.pages == 0) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, c.error);
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string json = readFile(job.dir / "report.json");
    EXPECT_NE(json.find("\"total_pages\": " + std::to_string(c.pages)), std::string::npos) << json;
    // A wrongly inherited size would show up as a format outside the settings, marked std "No";
    // the page count alone would not reveal it.
    EXPECT_EQ(json.find("\"std\": \"No\""), std::string::npos) << "every page is A4: " << json;
  }
}

TEST(ReportCommandTest, InputsThatAreNotFilesAreRefusedBeforeReading) {
  if (programIsWindows()) GTEST_SKIP() << "devices and pipes are POSIX files";
  Job job;
  // /dev/zero never reaches an end of file. The link gives it a .pdf name inside the working
  // folder.
  fs::create_symlink("/dev/zero", job.dir / "zero.pdf");
  // Nobody writes to this pipe, so simply opening it for reading would block.
  ASSERT_EQ(::mkfifo((job.dir / "pipe.pdf").c_str(), 0600), 0);
  for (const std::string name : {"zero.pdf", "pipe.pdf"}) {
    SCOPED_TRACE(name);
    RunResult r = job.report({"a.pdf", name});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: collect pages \"" + name + "\": open pdf \"" + name +
                         "\": not a regular file\n");
  }
}

// A settings path that names a device or a pipe: one error at once (a device was read until
// memory ran out, a pipe blocked for ever), for every command that reads settings.
TEST(ReportCommandTest, SettingsThatAreNotFilesAreRefusedBeforeReading) {
  if (programIsWindows()) GTEST_SKIP() << "devices and pipes are POSIX files";
  Job job;
  ASSERT_EQ(::mkfifo((job.dir / "pipe.json").c_str(), 0600), 0);
  for (const std::string command : {"report", "split-formats", "join"}) {
    for (const std::string path : {"/dev/zero", "pipe.json"}) {
      SCOPED_TRACE(command + " -c " + path);
      RunOptions options;
      // Six runs follow. With the usual limit of 300 seconds a hang in each would hold up the
      // tests for half an hour; this limit keeps that to three minutes.
      options.timeLimit = std::chrono::seconds(30);
      RunResult r = runProgram(programPath(), {command, "-c", path, "a.pdf"}, job.dir.path(), options);
      // A run killed at the limit has status -1, and describeEnd() then says in words that it was
      // the time limit.
      EXPECT_EQ(r.status, 1) << describeEnd(r);
      EXPECT_EQ(r.err, "error: read config \"" + path + "\": not a regular file\n");
    }
  }
}

// A base price of 1e308 makes prices no report can hold: one error naming the page and the
// settings key, in CSV and JSON alike (the CSV once billed "+Inf").
TEST(ReportCommandTest, PricesThatAreNotFiniteEndTheRun) {
  Job job;
  // 1e308 is still a finite double (the largest is about 1.8e308), so the settings load and the
  // overflow appears when a page is priced.
  writeFile(job.dir / "dear.json", R"({"cpricebase": 1e308})");
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{"report", "-c", "dear.json", "a.pdf"},
       "collect pages \"a.pdf\": page 1: colour price from cpricebase is not a finite number"},
      {{"split-ranges", "-c", "dear.json", "a.pdf"},
       "collect page records \"a.pdf\": page 1: colour price from cpricebase is not a finite number"},
  };
  for (const Case& c : cases) {
    for (const std::string format : {"csv", "json"}) {
      std::vector<std::string> args = c.args;
      // Goes in after the command: {"report", "-f", "csv", "-c", "dear.json", "a.pdf"}. The label
      // on the next line relies on this layout, where args[4] is the settings file.
      args.insert(args.begin() + 1, {"-f", format});
      SCOPED_TRACE(args[0] + " " + args[4] + " " + format);
      RunResult r = run(args, job.dir.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "error: " + c.want + "\n");
      EXPECT_FALSE(fs::exists(job.dir / ("report." + format)));
    }
  }
}

// Notepad's "ANSI" (Windows-1251 here) instead of UTF-8: refused before any PDF is read.
TEST(ReportCommandTest, SettingsNotInUtf8AreRefusedAtLoad) {
  Job job;
  // Replaces the settings Job wrote. The text before the bad byte, up to and including the quote
  // that opens the name, is 23 bytes long, so 0xC0 sits at offset 23 and column 24. The 4 is
  // written as \x34 because a plain 4 would be taken into the hex escape before it.
  writeFile(job.dir / "settings.json",
            "{\"formats\": [{\"name\": \"\xc0\x34\", \"h\": 297, \"w\": 210}]}");
  RunResult r = job.report({"a.pdf"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "error: parse config \"settings.json\": invalid UTF-8 at byte offset 23 (line 1, "
            "column 24): the settings file must be saved as UTF-8\n");
  EXPECT_FALSE(fs::exists(job.dir / "report.csv"));
}

TEST(ReportCommandTest, BundledSamplesGiveTheKnownReport) {
  // The same bytes on every platform the program is built for.
  TempDir cwd;
  fs::path samples = fs::path(SHEETSORT_SOURCE_DIR) / "samples";
  // "-o samples" gets its extension added and lands in the temporary folder, so the source tree is
  // not written to. Both source paths go through programView() because the Windows build needs
  // them in its own form.
  RunResult r = run({"report", "-c", programView(samples / "sheetprefs.json"), "-o", "samples",
                     programView(samples)},
                    cwd.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(cwd / "samples.csv"),
            readFile(fs::path(SHEETSORT_SOURCE_DIR) / "tests/testdata/samples-report.csv"));
}

// The report must never replace an input: refused before anything is written, also when
// the two paths are written differently.
TEST(ReportCommandTest, AReportOverAnInputIsRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The last case names the input as the folder ".", so the clash can be seen only once the folder
  // has been listed and both paths reduced to the same file.
  const std::vector<Case> cases = {
      {{"-o", "a.pdf", "a.pdf"}, "error: report \"a.pdf\" would replace the input \"a.pdf\"\n"},
      {{"-o", "./b.pdf", "a.pdf", "b.pdf"}, "error: report \"./b.pdf\" would replace the input \"b.pdf\"\n"},
      {{"-o", "in/../a.pdf", "-f", "json", "."},
       "error: report \"in/../a.pdf\" would replace the input \"a.pdf\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    Job job;
    // The folder has to exist for "in/../a.pdf" to lead to a.pdf on POSIX systems.
    fs::create_directories(job.dir / "in");
    // Contents are taken before the run and compared afterwards, so a refusal that comes after the
    // input was already overwritten fails as well.
    const std::string a = readFile(job.dir / "a.pdf");
    const std::string b = readFile(job.dir / "b.pdf");
    RunResult r = job.report(c.args);
    EXPECT_EQ(r.status, 1);
    if (!programIsWindows()) {
      EXPECT_EQ(r.err, c.err);  // Windows writes its own separators
    }
    EXPECT_EQ(readFile(job.dir / "a.pdf"), a);
    EXPECT_EQ(readFile(job.dir / "b.pdf"), b);
  }
}

}  // namespace
}  // namespace report_e2e_test
}  // namespace e2e
