// End-to-end runs of `sheetsort join`: page order, the outline by format and the merge's
// own outline (read back with the qpdf tool), output names, the temporary merged file,
// outputs that name an input, console lines and failures.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/test_util.h"
#include "pdf/testing/outline_json.h"
#include "pdf/testing/pdf_builder.h"
#include "program_runner.h"

namespace e2e {
namespace join_e2e_test {
namespace {

namespace fs = std::filesystem;
using pdf::testing::Node;
using pdf::testing::Page;
using pdf::testing::Pages;

// Formats are given in millimetres while the test pages are built in points: 595 x 842 points is
// 210 x 297 mm, A4. The second name carries Cyrillic letters and a tab. The b.pdf page fits
// neither format, which is what puts the "!!!" entry into the expected outlines.
constexpr const char* kSettings = R"({
  "formats": [ { "name": "A4", "h": 297, "w": 210 },
               { "name": "Плакат\tА3", "h": 420, "w": 297 } ]
})";

/// Three pages with an outline of their own: "Chapter" (page 2) with "Section" (page 3)
/// beneath it.
std::string pdfWithOutline() {
  // Object numbers follow the order of this list, starting at 1, so inserting an entry shifts each
  // "n 0 R" after it. Pages 3 and 4 inherit the A4 box from the page tree root; object 5 overrides
  // it with 842 x 1191.
  return pdf::testing::RawPdf({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 595 842] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> /MediaBox [0 0 842 1191] >>",
      "<< /Type /Outlines /First 7 0 R /Last 7 0 R /Count 2 >>",
      "<< /Title (Chapter) /Parent 6 0 R /Dest [4 0 R /Fit] /First 8 0 R /Last 8 0 R /Count 1 >>",
      "<< /Title (Section) /Parent 7 0 R /Dest [5 0 R /Fit] >>",
  });
}

/// Two pages, the second with no media box anywhere: the merge copies it, the analysis
/// cannot measure it.
std::string pdfWithUnmeasurablePage() {
  // The root of the page tree carries no /MediaBox, so object 4 has nothing to inherit, while
  // object 3 brings its own.
  return pdf::testing::RawPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> /MediaBox [0 0 595 842] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
  });
}

/// A working folder with settings.json, a.pdf (two A4 pages), b.pdf (one page of
/// 100 x 150 mm) and a private temporary folder for the program.
struct Job {
  // The working folder and the program's temporary folder are kept apart, so a test can check what
  // a run left in each of them.
  TempDir dir;
  TempDir temp;
  // At 72 points to the inch, 284 x 425 points comes to about 100.2 x 149.9 mm, which the outline
  // shows as 100x150.
  Job() {
    writeFile(dir / "settings.json", kSettings);
    write("a.pdf", Pages({Page({0, 0, 595, 842}), Page({0, 0, 595, 842})}));
    write("b.pdf", Pages({Page({0, 0, 284, 425})}));
  }
  // ASSERT_TRUE needs a function returning void and leaves only this function. A failed write
  // marks the test as failed, but the caller carries on.
  void write(const std::string& name, const Node& root) const {
    ASSERT_TRUE(pdf::testing::WritePdf(root, (dir / name).string()).has_value());
  }
  // The command and a default "-c settings.json" go in front of the caller's arguments. A test can
  // still pass its own "-c" later in the line, and that one takes effect.
  RunResult join(std::vector<std::string> args) const {
    args.insert(args.begin(), {"join", "-c", "settings.json"});
    return run(args, dir.path(), {"TMPDIR=" + temp.path().string()});
  }
  // A file that cannot be read yields a text that equals no expected outline, so the comparison
  // fails and shows the reason instead of ending the test program.
  std::string outline(const std::string& name) const {
    return pdf::testing::ReadOutline((dir / name).string()).value_or("<unreadable>");
  }
  // An unreadable file gives an empty list, which differs from each size list the tests expect.
  std::vector<std::string> sizes(const std::string& name) const {
    return pdf::testing::QpdfPageSizes((dir / name).string()).value_or(std::vector<std::string>{});
  }
  /// Files the program left in its temporary folder: merged inputs and half-written
  /// outputs. (Wine keeps files of its own there.)
  std::vector<std::string> tempFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(temp.path())) {
      const std::string name = e.path().filename();
      // Two kinds of leftover are matched: the merged input by a part of its name, and a
      // half-written output by its ending. Other files in the folder are ignored.
      if (name.find("sheetsort-merged-") != std::string::npos || name.ends_with(".tmp")) {
        names.push_back(name);
      }
    }
    return names;
  }
};

// One line per outline entry: title, target page after "@", view, then colour and open state where
// set; two spaces of indent mean one level down. Groups stand in the order their format first
// appears, and the page numbers are those of the joined file, so b.pdf's only page is 3.
const std::string kOutlineAB =
    "A4 (2 pg.) @1 /Fit blue open\n"
    "  A4 0001-0002 @1 /Fit\n"
    "!!! 100x150 (1 pg.) @3 /Fit red open\n"
    "  100x150 0003-0003 @3 /Fit\n";

const std::vector<std::string> kSizesAB = {"595x842", "595x842", "284x425"};

// The fixture is empty on purpose of use: each test makes its own Job, and the table-driven ones
// can make a new one per case.
class JoinCommandTest : public ::testing::Test {};

TEST_F(JoinCommandTest, TwoInputsGiveJoinPdfWithTheOutlineByFormat) {
  Job job;
  // Without "-o" the output is named _join.pdf in the working folder.
  RunResult r = job.join({"a.pdf", "b.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(job.sizes("_join.pdf"), kSizesAB);
  EXPECT_EQ(job.outline("_join.pdf"), kOutlineAB);
  EXPECT_TRUE(job.tempFiles().empty());

  // Inputs in the other order: their pages and the outline follow.
  r = job.join({"-o", "ba", "b.pdf", "a.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(job.sizes("ba.pdf"), (std::vector<std::string>{"284x425", "595x842", "595x842"}));
  EXPECT_EQ(job.outline("ba.pdf"),
            "!!! 100x150 (1 pg.) @1 /Fit red open\n"
            "  100x150 0001-0001 @1 /Fit\n"
            "A4 (2 pg.) @2 /Fit blue open\n"
            "  A4 0002-0003 @2 /Fit\n");
}

TEST_F(JoinCommandTest, SettingsFormatNameInCyrillicReadsBackAsText) {
  Job job;
  job.write("poster.pdf", Pages({Page({0, 0, 842, 1191}), Page({0, 0, 595, 842})}));
  RunResult r = job.join({"-o", "out.pdf", "poster.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The tab inside the settings name reads back as a plain space in both the group title and the
  // range title.
  EXPECT_EQ(job.outline("out.pdf"),
            "Плакат А3 (1 pg.) @1 /Fit blue open\n"
            "  Плакат А3 0001-0001 @1 /Fit\n"
            "A4 (1 pg.) @2 /Fit blue open\n"
            "  A4 0002-0002 @2 /Fit\n");
}

TEST_F(JoinCommandTest, OutlineOptions) {
  // Without the outline by format there is one entry per input, at its first page: a.pdf fills
  // pages 1-2, so b.pdf starts at 3.
  const std::string plain =
      "a.pdf @1 /Fit\n"
      "b.pdf @3 /Fit\n";
  struct Case {
    std::vector<std::string> options;
    std::string wantOutline;
  };
  // Between "-bookmarks=false" and a later "-bm" the later one wins, but "-nb" and "-no-bookmarks"
  // hold even when an option asking for bookmarks follows them.
  const std::vector<Case> cases = {
      {{}, kOutlineAB},
      {{"-bookmarks=false"}, plain},
      {{"-bookmarks=false", "-bm"}, kOutlineAB},
      {{"-nb"}, plain},
      {{"-no-bookmarks"}, plain},
      {{"-nb", "-bm"}, plain},
      {{"-no-bookmarks", "-bookmarks"}, plain},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& o : c.options) label += o + " ";
    SCOPED_TRACE(label);
    // A new folder per case keeps an earlier case's _join.pdf from satisfying the checks.
    Job job;
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"a.pdf", "b.pdf"});
    RunResult r = job.join(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(job.sizes("_join.pdf"), kSizesAB);
    EXPECT_EQ(job.outline("_join.pdf"), c.wantOutline);
  }
}

TEST_F(JoinCommandTest, PlainJoinKeepsTheOutlineOfEveryInputBeneathItsEntry) {
  Job job;
  writeFile(job.dir / "book.pdf", pdfWithOutline());
  // This "-c" replaces the default one and names a file that does not exist. The run must still
  // succeed, as a plain join does not need the settings.
  RunResult r = job.join({"-nb", "-c", "missing.json", "a.pdf", "book.pdf", "b.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(job.sizes("_join.pdf"),
            (std::vector<std::string>{"595x842", "595x842", "595x842", "595x842", "842x1191",
                                      "284x425"}));
  // Targets inside book.pdf shift by the two pages of a.pdf before it: Chapter goes from page 2 to
  // 4 and Section from 3 to 5, and b.pdf follows at 6.
  EXPECT_EQ(job.outline("_join.pdf"),
            "a.pdf @1 /Fit\n"
            "book.pdf @3 /Fit open\n"
            "  Chapter @4 /Fit open\n"
            "    Section @5 /Fit\n"
            "b.pdf @6 /Fit\n");
}

TEST_F(JoinCommandTest, OneInputIsUsedWithoutATemporaryFile) {
  Job job;
  writeFile(job.dir / "book.pdf", pdfWithOutline());
  const std::string before = readFile(job.dir / "book.pdf");
  RunResult r = job.join({"-o", "copy.pdf", "book.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(job.tempFiles().empty());
  EXPECT_EQ(readFile(job.dir / "book.pdf"), before);
  EXPECT_EQ(job.sizes("copy.pdf"), (std::vector<std::string>{"595x842", "595x842", "842x1191"}));
  // The outline by format takes the place of the input's own: Chapter and Section are gone here,
  // unlike in the plain join.
  EXPECT_EQ(job.outline("copy.pdf"),
            "A4 (2 pg.) @1 /Fit blue open\n"
            "  A4 0001-0002 @1 /Fit\n"
            "Плакат А3 (1 pg.) @3 /Fit blue open\n"
            "  Плакат А3 0003-0003 @3 /Fit\n");
}

// One input whose page tree other readers read to other pages than the ones the analysis
// counts: the joined file holds the counted pages in a tree every reader reads alike, so
// the outline and the file agree.
TEST_F(JoinCommandTest, OneInputWithADamagedPageTreeGivesThePagesTheOutlineCounts) {
  Job job;
  struct Case {
    const char* name;
    long long count;  ///< the root's /Count over its one A4 page
  };
  for (const Case& c : {Case{"/Count 9", 9}, Case{"/Count 2147483647", 2147483647LL},
                        Case{"/Count -1", -1}, Case{"/Count 0", 0}}) {
    SCOPED_TRACE(c.name);
    Node tree = Pages({Page({0, 0, 595, 842})});
    // The count is overwritten after the tree is built, so the root still has one page beneath it
    // while claiming 9, the largest 32-bit value, -1 or 0.
    tree.Count = c.count;
    job.write("damaged.pdf", tree);
    for (bool outline : {true, false}) {
      SCOPED_TRACE(outline ? "with an outline" : "-nb");
      // The folder is shared by all the runs of this test, so a leftover j.pdf could otherwise
      // pass for the output of a run that wrote none.
      fs::remove(job.dir / "j.pdf");
      RunResult r = outline ? job.join({"-o", "j.pdf", "damaged.pdf"})
                            : job.join({"-nb", "-o", "j.pdf", "damaged.pdf"});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(job.sizes("j.pdf"), std::vector<std::string>{"595x842"});
      EXPECT_EQ(pdf::testing::QpdfShowNpages((job.dir / "j.pdf").string()), 1);
      if (outline) {
        EXPECT_EQ(job.outline("j.pdf"), "A4 (1 pg.) @1 /Fit blue open\n  A4 0001-0001 @1 /Fit\n");
      }
    }
  }
}

TEST_F(JoinCommandTest, OutputNames) {
  struct Case {
    std::vector<std::string> options;
    std::string file;
  };
  // ".pdf" is added only where the name lacks it, and an ending in capitals counts as present, so
  // merged.PDF keeps its spelling.
  const std::vector<Case> cases = {
      {{}, "_join.pdf"},
      {{"-o", "merged"}, "merged.pdf"},
      {{"-output", "merged"}, "merged.pdf"},
      {{"-o", "merged.PDF"}, "merged.PDF"},
      {{"-o", "out/merged"}, "out/merged.pdf"},
      {{"-nb", "-o", "merged"}, "merged.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Job job;
    fs::create_directory(job.dir / "out");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"a.pdf", "b.pdf"});
    RunResult r = job.join(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(job.sizes(c.file), kSizesAB);
    // Two inputs and one output make three. The walk goes into subfolders because one case writes
    // to out/, and it counts both spellings of the ending, so a stray second output would show.
    size_t pdfs = 0;
    for (const auto& e : fs::recursive_directory_iterator(job.dir.path())) {
      if (e.path().extension() == ".pdf" || e.path().extension() == ".PDF") ++pdfs;
    }
    EXPECT_EQ(pdfs, 3u) << "only the inputs and the output";
  }
}

TEST_F(JoinCommandTest, OutputThatNamesAnInputIsReadBeforeItIsReplaced) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> wantSizes;
    std::string wantOutline;
  };
  // The output names an input in several ways: by the same text, through "./", and as "a", which
  // becomes a.pdf only once the ending is added.
  const std::vector<Case> cases = {
      {{"-o", "a.pdf", "a.pdf", "b.pdf"}, kSizesAB, kOutlineAB},
      {{"-nb", "-o", "a.pdf", "a.pdf", "b.pdf"}, kSizesAB, "a.pdf @1 /Fit\nb.pdf @3 /Fit\n"},
      {{"-o", "./b.pdf", "a.pdf", "b.pdf"}, kSizesAB, kOutlineAB},
      {{"-o", "a.pdf", "a.pdf"}, {"595x842", "595x842"},
       "A4 (2 pg.) @1 /Fit blue open\n  A4 0001-0002 @1 /Fit\n"},
      {{"-nb", "-o", "a", "a.pdf"}, {"595x842", "595x842"}, "a.pdf @1 /Fit\n"},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& a : c.args) label += a + " ";
    SCOPED_TRACE(label);
    Job job;
    RunResult r = job.join(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The value of "-o" is at index 1, or at 2 when "-nb" stands before it.
    const std::string out = c.args[c.args[0] == "-nb" ? 2 : 1];
    const std::string file = out == "a" ? "a.pdf" : out;
    EXPECT_EQ(job.sizes(file), c.wantSizes);
    EXPECT_EQ(job.outline(file), c.wantOutline);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(job.dir.path())) left.push_back(e.path().filename());
    // Directory iteration has no set order, so the names are sorted before comparing. An exact
    // match also rules out a leftover temporary file beside the output.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"a.pdf", "b.pdf", "settings.json"}));
  }
}

TEST_F(JoinCommandTest, FailuresLeaveTheInputsAndNoOutputOrTemporaryFile) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string wantErr;  // the start of the error line
  };
  // The stage that fails depends on the input. odd.pdf gets through the merge and fails in the
  // analysis; its error gives the page within that input, 2, though it would be page 4 after
  // a.pdf. bad.pdf stops the merge itself, but as the only input it is not merged and fails while
  // pages are collected.
  const std::vector<Case> cases = {
      {"analysis fails on an unmeasurable page", {"a.pdf", "odd.pdf", "b.pdf"},
       "error: collect pages \"odd.pdf\": page 2: selected page box is nil\n"},
      {"analysis fails, output naming an input", {"-o", "a.pdf", "a.pdf", "odd.pdf"},
       "error: collect pages \"odd.pdf\": page 2: selected page box is nil\n"},
      {"merge fails", {"a.pdf", "bad.pdf"}, "error: merge input files: "},
      {"merge fails, output naming an input", {"-o", "a.pdf", "a.pdf", "bad.pdf"},
       "error: merge input files: "},
      {"plain merge fails", {"-nb", "-o", "a.pdf", "a.pdf", "bad.pdf"}, "error: merge input files: "},
      {"one input that is no pdf", {"-o", "bad.pdf", "bad.pdf"}, "error: collect pages "},
      {"missing settings, nothing merged", {"-c", "missing.json", "a.pdf", "b.pdf"},
       "error: read config \"missing.json\": "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    writeFile(job.dir / "odd.pdf", pdfWithUnmeasurablePage());
    writeFile(job.dir / "bad.pdf", "%PDF-1.7 and nothing more");
    std::vector<std::string> before;
    for (const char* name : {"a.pdf", "b.pdf", "odd.pdf", "bad.pdf"}) {
      before.push_back(readFile(job.dir / name));
    }
    RunResult r = job.join(c.args);
    EXPECT_EQ(r.status, 1);
    // Finding the text at position 0 means the error starts with it; the rest may depend on the
    // system or the PDF library. The next check holds the whole message to one line.
    EXPECT_EQ(r.err.rfind(c.wantErr, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(fs::exists(job.dir / "_join.pdf"));
    EXPECT_TRUE(job.tempFiles().empty());
    std::vector<std::string> after;
    for (const char* name : {"a.pdf", "b.pdf", "odd.pdf", "bad.pdf"}) {
      after.push_back(readFile(job.dir / name));
    }
    EXPECT_EQ(after, before) << "inputs unchanged";
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(job.dir.path())) {
      (void)e;
      ++files;
    }
    // Five files: settings.json, a.pdf, b.pdf, odd.pdf and bad.pdf. An output under whatever name,
    // or a temporary file beside it, would raise the count.
    EXPECT_EQ(files, 5u) << "settings and inputs only";
  }
}

TEST(JoinConsoleTest, ProgressAndTimeLines) {
  struct Case {
    std::vector<std::string> options;
    std::string wantPattern;
  };
  // Analysis progress counts pages, so a.pdf appears twice in 1/3 to 3/3, and writing the output
  // is a count of its own, 1/1. With "-nb" there is a single total time and no progress, even when
  // "-p" is given.
  const std::vector<Case> cases = {
      {{"-t"},
       "\\[time\\] join analyze = \\d+ ms\n"
       "\\[time\\] joined\\.pdf = \\d+ ms\n"
       "\\[time\\] bookmark total = \\d+ ms\n"},
      {{"-timing", "-p"},
       "\\[progress\\] 1/3 done: a\\.pdf\n"
       "\\[progress\\] 2/3 done: a\\.pdf\n"
       "\\[progress\\] 3/3 done: b\\.pdf\n"
       "\\[time\\] join analyze = \\d+ ms\n"
       "\\[progress\\] 1/1 done: joined\\.pdf\n"
       "\\[time\\] joined\\.pdf = \\d+ ms\n"
       "\\[time\\] bookmark total = \\d+ ms\n"},
      {{"-progress"},
       "\\[progress\\] 1/3 done: a\\.pdf\n"
       "\\[progress\\] 2/3 done: a\\.pdf\n"
       "\\[progress\\] 3/3 done: b\\.pdf\n"
       "\\[progress\\] 1/1 done: joined\\.pdf\n"},
      {{"-nb", "-t", "-p"}, "\\[time\\] join total = \\d+ ms\n"},
      {{"-nb"}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& o : c.options) label += o + " ";
    SCOPED_TRACE(label);
    Job job;
    fs::create_directory(job.dir / "out");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", "out/joined", "a.pdf", "b.pdf"});
    RunResult r = job.join(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // regex_match must cover the whole error stream, so an empty pattern demands silence and an
    // extra line fails the case.
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.wantPattern))) << r.err;
    EXPECT_TRUE(fs::exists(job.dir / "out/joined.pdf"));
  }
}

TEST(JoinDefaultCommandTest, FileNamesAloneJoinWithTheSettingsOptions) {
  TempDir installed;
  // The program is copied into a folder of its own so that a settings file can lie beside it
  // without touching the real build folder.
  const fs::path program = installed / programPath().filename().string();
  fs::copy_file(programPath(), program);
  // The settings supply what the command line leaves out: "j" selects the join, and the default
  // options name the output both.pdf and turn on the time lines.
  writeFile(installed / "sheetprefs.json",
            R"({"defaultCommand": "j", "defaultOptions": "-o both -t",
                "formats": [ { "name": "A4", "h": 297, "w": 210 } ]})");
  Job job;
  // Job::join would add the command and "-c", the very things this run must do without, so the
  // program is started directly with file names only.
  RunResult r = runProgram(program, {"a.pdf", "b.pdf"}, job.dir.path(),
                           {"TMPDIR=" + job.temp.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.err, std::regex("\\[time\\] join analyze = \\d+ ms\n"
                                                 "\\[time\\] both\\.pdf = \\d+ ms\n"
                                                 "\\[time\\] bookmark total = \\d+ ms\n")))
      << r.err;
  EXPECT_EQ(job.sizes("both.pdf"), kSizesAB);
  EXPECT_EQ(job.outline("both.pdf"), kOutlineAB);
}

// A join stopped by SIGTERM or SIGINT while it writes leaves neither a temporary file nor
// an output behind.
TEST(JoinInterruptTest, SignalRemovesTheTemporaryOutput) {
  if (programIsWindows()) GTEST_SKIP() << "POSIX signals";
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    Job job;
    // Enough pages that the analysis and the outline take a while after the merge.
    std::vector<std::string> args = {programPath().string(), "join", "-c", "settings.json"};
    // 40 inputs of 50 pages each make 2000 pages.
    for (int i = 0; i < 40; ++i) {
      std::vector<Node> pages(50, Page({0, 0, 595, 842}));
      const std::string name = "in" + std::to_string(i) + ".pdf";
      job.write(name, Pages(pages));
      args.push_back(name);
    }
    // The program is started by hand because the test needs its process id to signal it while it
    // is still running.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child leaves through _exit, so it neither runs the test program's exit handlers nor
      // flushes its copied output buffers.
      if (chdir(job.dir.path().c_str()) != 0) _exit(126);
      setenv("TMPDIR", job.temp.path().c_str(), 1);
      // execv wants a null-terminated array of writable strings. The pointers lead into args,
      // which stays unchanged until the call.
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails, as on success it does not return.
      _exit(127);
    }
    // Wait for the output's temporary file, then stop the program.
    bool seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The output's temporary file appears in the working folder, beside the output, not under
    // TMPDIR. The pause is short so that the signal lands while the file is still there; the
    // deadline keeps a run that shows none from hanging the test.
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      for (const auto& e : fs::directory_iterator(job.dir.path())) {
        if (e.path().filename().string().ends_with(".tmp")) seen = true;
      }
      if (!seen) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The signal is sent and the child waited for even when no file was seen, so the assertion
    // below cannot leave a running process behind.
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(seen) << "no temporary output appeared";
    if (WIFEXITED(status)) {
      // The run ended before the signal came; then it must have finished cleanly.
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      // The program has to end by the signal itself, not by an exit code of its own, so that its
      // parent can tell it was interrupted.
      EXPECT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), sig);
      EXPECT_FALSE(fs::exists(job.dir / "_join.pdf"));
    }
    EXPECT_TRUE(job.tempFiles().empty());
    // tempFiles() covers only the TMPDIR folder, so the working folder is searched separately.
    // Both checks apply whether the run was stopped or finished first.
    for (const auto& e : fs::directory_iterator(job.dir.path())) {
      EXPECT_FALSE(e.path().filename().string().ends_with(".tmp")) << e.path();
    }
  }
}

}  // namespace
}  // namespace join_e2e_test
}  // namespace e2e
