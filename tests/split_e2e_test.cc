// End-to-end runs of `sheetsort split-ranges` and `split-formats`: where the PDF files and
// the report go, the worker option, the report's bytes, console lines, failures and the
// default command.

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/testing/form_text.h"
#include "pdf/testing/outline_json.h"
#include "pdf/testing/pdf_builder.h"
#include "program_runner.h"

namespace e2e {
namespace split_e2e_test {
namespace {

namespace fs = std::filesystem;
using pdf::testing::Page;
using pdf::testing::Pages;

constexpr const char* kSettings = R"({
  "formats": [ { "name": "A4", "h": 297, "w": 210 }, { "name": "A3", "h": 420, "w": 297 } ]
})";

const pdf::Rect kA4{0, 0, 595, 842};
const pdf::Rect kA3{0, 0, 842, 1191};

/// A working folder with settings.json, a.pdf (A4, A4, A3) and b.pdf (A4).
struct Job {
  TempDir dir;
  Job() {
    writeFile(dir / "settings.json", kSettings);
    EXPECT_TRUE(pdf::testing::WritePdf(Pages({Page(kA4), Page(kA4), Page(kA3)}), (dir / "a.pdf").string()));
    EXPECT_TRUE(pdf::testing::WritePdf(Pages({Page(kA4)}), (dir / "b.pdf").string()));
  }
  RunResult split(const std::string& command, std::vector<std::string> args) const {
    args.insert(args.begin(), {command, "-c", "settings.json"});
    return run(args, dir.path());
  }
  /// The files below the working folder other than the inputs (a.pdf, b.pdf and a c.pdf a
  /// test may add) and the settings, as relative paths.
  std::vector<std::string> produced() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
      if (!e.is_regular_file()) continue;
      std::string rel = fs::relative(e.path(), dir.path()).generic_string();
      if (rel != "a.pdf" && rel != "b.pdf" && rel != "c.pdf" && rel != "settings.json") {
        names.push_back(rel);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

std::string joinArgs(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += "[" + a + "] ";
  return s;
}

// The standard error of a run without -p and -t: the information line alone.
std::string infoOf(const RunResult& r) {
  std::smatch m;
  static const std::regex line(
      R"(\[info\] mode=split-(ranges|formats) requested_workers=(-?\d+) effective_workers=(\d+) source_groups=(\d+) jobs=(\d+) cpu=(\d+) fallback_jobs=(\d+) shared_context=true preloaded_sources=0\n)");
  if (!std::regex_match(r.err, m, line)) return "no info line in: " + r.err;
  return "requested=" + m[2].str() + " groups=" + m[4].str() + " jobs=" + m[5].str() +
         " fallback=" + m[7].str();
}

TEST(SplitCommandTest, FoldersOfThePdfFilesAndTheReport) {
  struct Case {
    std::string command;
    std::vector<std::string> args;
    std::vector<std::string> want;  // every file the run writes
  };
  const std::vector<Case> cases = {
      {"split-formats", {"-b", "order42"},
       {"order42 A3 (1 pg.).pdf", "order42 A4 (3 pg.).pdf", "split-formats-report.csv"}},
      {"sf", {"-b", "out/order42"},
       {"out/order42 A3 (1 pg.).pdf", "out/order42 A4 (3 pg.).pdf", "out/split-formats-report.csv"}},
      {"sf", {"-b", "out/order42", "-o", "r/list"},
       {"out/order42 A3 (1 pg.).pdf", "out/order42 A4 (3 pg.).pdf", "r/list.csv"}},
      {"sr", {"-o", "reports/r.json"},
       {"reports/merged pages 0001-0002 A4 (2 pg.).pdf", "reports/merged pages 0003-0003 A3 (1 pg.).pdf",
        "reports/merged pages 0004-0004 A4 (1 pg.).pdf", "reports/r.json"}},
      {"sf", {"-b", "./order42", "-f", "json"},
       {"order42 A3 (1 pg.).pdf", "order42 A4 (3 pg.).pdf", "split-formats-report.json"}},
      {"split-ranges", {"-b", "   ", "-output-format", "json", "-basename", "x"},
       {"merged pages 0001-0002 A4 (2 pg.).pdf", "merged pages 0003-0003 A3 (1 pg.).pdf",
        "merged pages 0004-0004 A4 (1 pg.).pdf", "split-ranges-report.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + joinArgs(c.args));
    Job job;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"a.pdf", "b.pdf"});
    RunResult r = job.split(c.command, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(job.produced(), c.want);
  }
}

TEST(SplitCommandTest, WorkersOption) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{}, "requested=0 groups=1 jobs=3 fallback=0"},
      {{"-j", "0"}, "requested=1 groups=1 jobs=3 fallback=0"},
      {{"-j", "40"}, "requested=16 groups=1 jobs=3 fallback=0"},
      {{"-j", "-3"}, "requested=1 groups=1 jobs=3 fallback=0"},
      {{"-j", "4", "-jobs", "8"}, "requested=4 groups=1 jobs=3 fallback=0"},
      {{"-j", "0", "-jobs", "8"}, "requested=8 groups=1 jobs=3 fallback=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joinArgs(c.args));
    Job job;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"a.pdf", "b.pdf"});
    RunResult r = job.split("sr", args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(infoOf(r), c.want);
  }
  Job job;
  RunResult copy = job.split("sf", {"b.pdf"});  // one format: a copy on the calling thread
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(infoOf(copy), "requested=0 groups=0 jobs=1 fallback=1");
  EXPECT_EQ(readFile(job.dir / "b A4 (1 pg.).pdf"), readFile(job.dir / "b.pdf"));
}

TEST(SplitCommandTest, ReportBytesAndConsoleLines) {
  Job job;
  RunResult r = job.split("sr", {"-p", "-t", "-j", "2", "a.pdf", "b.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string csv = readFile(job.dir / "split-ranges-report.csv");
  csv = std::regex_replace(csv, std::regex("total_duration_ms;\\d+\r\n"), "total_duration_ms;N\r\n");
  EXPECT_EQ(csv,
            "sep=;\r\nmode;split-ranges\r\nsource_files;a.pdf;b.pdf\r\ntotal_pages;4\r\n"
            "total_duration_ms;N\r\n\r\nitems\r\n"
            "output_file;format_name;std;page_count;width_mm;height_mm;roll\r\n"
            "merged pages 0001-0002 A4 (2 pg.).pdf;A4;Yes;2;210;297;\r\n"
            "merged pages 0003-0003 A3 (1 pg.).pdf;A3;Yes;1;297;420;\r\n"
            "merged pages 0004-0004 A4 (1 pg.).pdf;A4;Yes;1;210;297;\r\n");
  // One info line first, one progress line per file (counts 1 to 3 in any order of
  // files), a time line per file that took a measurable time, the total last.
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < r.err.size();) {
    std::size_t end = r.err.find('\n', at);
    ASSERT_NE(end, std::string::npos) << r.err;
    lines.push_back(r.err.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(lines.size(), 5u) << r.err;
  EXPECT_EQ(lines.front().rfind("[info] mode=split-ranges requested_workers=2 effective_workers=2 ", 0), 0u);
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(\[time\] split-ranges total = \d+ ms)")))
      << lines.back();
  int progress = 0;
  for (const std::string& l : lines) {
    if (l.rfind("[progress] ", 0) != 0) continue;
    ++progress;
    EXPECT_TRUE(std::regex_match(l, std::regex(R"(\[progress\] [1-3]/3 done: merged pages 000\d-000\d A[34] \(\d pg\.\)\.pdf)")))
        << l;
  }
  EXPECT_EQ(progress, 3);
}

TEST(SplitCommandTest, FailuresWriteNoReport) {
  {
    SCOPED_TRACE("unsupported report format after all files");
    Job job;
    RunResult r = job.split("sf", {"-f", "xml", "a.pdf", "b.pdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: unsupported output format: xml\n"), std::string::npos) << r.err;
    EXPECT_EQ(job.produced(), (std::vector<std::string>{"merged A3 (1 pg.).pdf", "merged A4 (3 pg.).pdf"}));
  }
  {
    SCOPED_TRACE("a job that cannot write its file");
    Job job;
    fs::create_directories(job.dir / "merged A3 (1 pg.).pdf");
    RunResult r = job.split("sf", {"a.pdf", "b.pdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("error: merged A3 (1 pg.).pdf: "), std::string::npos) << r.err;
    EXPECT_EQ(job.produced(), (std::vector<std::string>{"merged A4 (3 pg.).pdf"}));
  }
  {
    SCOPED_TRACE("an input that is not a pdf");
    Job job;
    writeFile(job.dir / "c.pdf", "text");
    RunResult r = job.split("sr", {"a.pdf", "c.pdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("error: merge input files: ", 0), 0u) << r.err;
    EXPECT_TRUE(job.produced().empty());
  }
}

// The output_file entries of a JSON split report, in order.
std::vector<std::string> reportedFiles(const std::string& json) {
  std::vector<std::string> names;
  static const std::regex item(R"re("output_file":\s*"([^"]*)")re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), item); it != std::sregex_iterator(); ++it) {
    names.push_back((*it)[1].str());
  }
  return names;
}

// Two format names that give one file name (a separator and its replacement, a NUL, and
// on Windows letter case or characters a name cannot hold) must not send two jobs to one
// file: the later file is numbered, the report lists the names written, and each file
// holds its own format's page, whatever the number of workers.
TEST(SplitCommandTest, FormatsThatGiveOneFileNameWriteDistinctFiles) {
  struct Case {
    std::string first;   // JSON text of the format of A4 pages
    std::string second;  // JSON text of the format of A3 pages
    std::vector<std::string> want;  // the A4 file, then the A3 file
  };
  const bool windows = programIsWindows();
  std::vector<Case> cases = {
      {"A/4", "A_4", {"x A_4 (1 pg.).pdf", "x A_4 (1 pg.) (2).pdf"}},
      {"A\\u00004", "A_4", {"x A_4 (1 pg.).pdf", "x A_4 (1 pg.) (2).pdf"}},
      {"A4", "a4", {"x A4 (1 pg.).pdf", windows ? "x a4 (1 pg.) (2).pdf" : "x a4 (1 pg.).pdf"}},
  };
  if (windows) cases.push_back({"Q*", "Q?", {"x Q_ (1 pg.).pdf", "x Q_ (1 pg.) (2).pdf"}});
  for (const Case& c : cases) {
    for (const std::vector<std::string>& workers : {std::vector<std::string>{"-j", "1"}, std::vector<std::string>{}}) {
      SCOPED_TRACE(c.first + " | " + c.second + (workers.empty() ? " default workers" : " one worker"));
      TempDir dir;
      writeFile(dir / "settings.json", R"({"formats": [ { "name": ")" + c.first +
                                           R"(", "h": 297, "w": 210 }, { "name": ")" + c.second +
                                           R"(", "h": 420, "w": 297 } ]})");
      ASSERT_TRUE(pdf::testing::WritePdf(Pages({Page(kA4), Page(kA3)}), (dir / "in.pdf").string()));
      std::vector<std::string> args = {"sf", "-c", "settings.json", "-b", "out/x", "-f", "json"};
      args.insert(args.end(), workers.begin(), workers.end());
      args.push_back("in.pdf");
      RunResult r = run(args, dir.path());
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<std::string> reported = reportedFiles(readFile(dir / "out/split-formats-report.json"));
      std::sort(reported.begin(), reported.end());
      std::vector<std::string> want = c.want;
      std::sort(want.begin(), want.end());
      EXPECT_EQ(reported, want);
      std::size_t files = 0;
      for (const auto& e : fs::directory_iterator(dir / "out")) files += e.is_regular_file();
      EXPECT_EQ(files, 3u) << "two PDF files and the report";
      EXPECT_EQ(pdf::testing::QpdfPageSizes((dir / "out" / c.want[0]).string()),
                std::vector<std::string>{"595x842"});
      EXPECT_EQ(pdf::testing::QpdfPageSizes((dir / "out" / c.want[1]).string()),
                std::vector<std::string>{"842x1191"});
    }
  }
  {
    SCOPED_TRACE("a NUL in the format of a range");
    TempDir dir;
    writeFile(dir / "settings.json", R"({"formats": [ { "name": "A\u00004", "h": 297, "w": 210 } ]})");
    ASSERT_TRUE(pdf::testing::WritePdf(Pages({Page(kA4), Page(kA3)}), (dir / "in.pdf").string()));
    RunResult r = run({"sr", "-c", "settings.json", "-b", "out/x", "-f", "json", "in.pdf"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> want = {"x pages 0001-0001 A_4 (1 pg.).pdf",
                                           "x pages 0002-0002 297x420 (1 pg.).pdf"};
    EXPECT_EQ(reportedFiles(readFile(dir / "out/split-ranges-report.json")), want);
    for (const std::string& name : want) EXPECT_TRUE(fs::is_regular_file(dir / "out" / name)) << name;
  }
}

// A split reads its input while other jobs already put their files in place: an output
// named like that input would hand the later jobs the wrong pages. Neither an output nor
// the report may replace the input, and the report may not replace an output: each is
// refused with one error naming both files, before any file is written.
TEST(SplitCommandTest, OutputsNeverReplaceWhatTheRunReadsOrWrites) {
  struct Case {
    std::string input;  // a.pdf's pages (A4, A4, A3) under this name
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"x pages 0001-0002 A4 (2 pg.).pdf", {"sr", "-b", "x", "-j", "16"},
       "error: output \"x pages 0001-0002 A4 (2 pg.).pdf\" would replace the input "
       "\"x pages 0001-0002 A4 (2 pg.).pdf\" it is split from\n"},
      {"x A3 (1 pg.).pdf", {"sf", "-b", "./x"},
       "error: output \"x A3 (1 pg.).pdf\" would replace the input \"x A3 (1 pg.).pdf\" it is "
       "split from\n"},
      {"a.pdf", {"sr", "-o", "a.pdf"}, "error: report \"a.pdf\" would replace the input \"a.pdf\"\n"},
      {"a.pdf", {"sf", "-b", "out/x", "-o", "out/x A4 (2 pg.).pdf"},
       "error: report \"out/x A4 (2 pg.).pdf\" would replace the output \"out/x A4 (2 pg.).pdf\" "
       "of this split\n"},
      {"a.pdf", {"sf", "-b", "out/x", "-o", "out/../out/x A3 (1 pg.).pdf"},
       "error: report \"out/../out/x A3 (1 pg.).pdf\" would replace the output \"out/x A3 (1 pg.).pdf\" "
       "of this split\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " " + joinArgs(c.args));
    Job job;
    if (c.input != "a.pdf") fs::rename(job.dir / "a.pdf", job.dir / c.input);
    const std::string input = readFile(job.dir / c.input);
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {"-c", "settings.json"});
    args.push_back(c.input);
    RunResult r = run(args, job.dir.path());
    EXPECT_EQ(r.status, 1);
    if (!programIsWindows()) {
      EXPECT_EQ(r.err, c.err);  // Windows writes its own separators
    }
    EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
    EXPECT_EQ(readFile(job.dir / c.input), input);
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(job.dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 3u) << "only the inputs and the settings";
  }
}

TEST(SplitCommandTest, DefaultCommandSplits) {
  TempDir installed;
  fs::path program = installed / programPath().filename().string();
  fs::copy_file(programPath(), program);
  fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
  writeFile(installed / "sheetprefs.json",
            R"({"defaultCommand":" SF ","defaultOptions":"-b \"out/order 7\" -f json",
                "formats":[{"name":"A4","h":297,"w":210}]})");
  Job job;
  RunResult r = runProgram(program, {"a.pdf", "b.pdf"}, job.dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(job.produced(), (std::vector<std::string>{"out/order 7 297x420 (1 pg.).pdf",
                                                      "out/order 7 A4 (3 pg.).pdf",
                                                      "out/split-formats-report.json"}));
}

// Inputs with different output intents and languages (one with none): an output of one
// input's pages carries that input's intent and /Lang, an output mixing inputs its first
// input's, as a join of them would.
TEST(SplitCommandTest, OutputsCarryTheIntentAndLanguageOfTheirInput) {
  TempDir dir;
  writeFile(dir / "settings.json", kSettings);
  auto document = [](const std::string& catalog) {
    pdf::testing::Document doc;
    doc.Root = Pages({Page(kA4), Page(kA3)});
    doc.Catalog = catalog;
    return doc;
  };
  auto intent = [](const std::string& condition) {
    return "/OutputIntents [ << /OutputConditionIdentifier (" + condition +
           ") /S /GTS_PDFX /Type /OutputIntent >> ]";
  };
  ASSERT_TRUE(pdf::testing::WritePdf(document(intent("FOGRA39") + " /Lang (de-DE)"), (dir / "f.pdf").string()));
  ASSERT_TRUE(pdf::testing::WritePdf(document(intent("Adobe RGB") + " /Lang (en-GB)"), (dir / "r.pdf").string()));
  ASSERT_TRUE(pdf::testing::WritePdf(document(""), (dir / "n.pdf").string()));
  const std::string fogra = "[ << /OutputConditionIdentifier (FOGRA39) /S /GTS_PDFX /Type /OutputIntent >> ] (de-DE)";
  const std::string rgb = "[ << /OutputConditionIdentifier (Adobe RGB) /S /GTS_PDFX /Type /OutputIntent >> ] (en-GB)";
  const std::string none = "null null";
  struct Case {
    std::vector<std::string> args;   ///< the outputs go into the folder "out"
    std::vector<std::string> want;   ///< per output, by name: intents and /Lang
  };
  const Case cases[] = {
      {{"sr", "-o", "out/x.csv", "f.pdf", "r.pdf", "n.pdf"}, {fogra, fogra, rgb, rgb, none, none}},
      {{"sr", "-o", "out/x.csv", "n.pdf", "r.pdf"}, {none, none, rgb, rgb}},
      // Each output mixes the inputs: the first one's.
      {{"sf", "-o", "out/x.csv", "r.pdf", "f.pdf"}, {rgb, rgb}},
      {{"sf", "-o", "out/x.csv", "n.pdf", "f.pdf"}, {none, none}},
      {{"sf", "-o", "out/x.csv", "f.pdf", "n.pdf", "r.pdf"}, {fogra, fogra}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joinArgs(c.args));
    fs::remove_all(dir / "out");
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {"-c", "settings.json"});
    RunResult r = run(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> outputs;
    for (const auto& e : fs::directory_iterator(dir / "out")) {
      if (e.path().extension() == ".pdf") outputs.push_back(e.path().string());
    }
    std::sort(outputs.begin(), outputs.end());
    ASSERT_EQ(outputs.size(), c.want.size());
    for (size_t o = 0; o < outputs.size(); ++o) {
      EXPECT_EQ(pdf::testing::CatalogValue(outputs[o], "/OutputIntents") + " " +
                    pdf::testing::CatalogValue(outputs[o], "/Lang"),
                c.want[o])
          << outputs[o];
    }
  }
}

}  // namespace
}  // namespace split_e2e_test
}  // namespace e2e
