// End-to-end runs that only the Windows build can show: backslashes, drive letters and
// device paths in the arguments, file names with "[" dropped on the program, and the
// default command called on ".\sf".

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/testing/outline_json.h"
#include "pdf/testing/pdf_builder.h"
#include "program_runner.h"

namespace e2e {
namespace windows_e2e_test {
namespace {

namespace fs = std::filesystem;
using pdf::testing::Page;
using pdf::testing::Pages;

// Shared by every test below. The skip sits in SetUp, and GoogleTest does not run a test's body
// after its SetUp has skipped, so the bodies can take backslashes, drive letters and device names
// for granted.
class WindowsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!programIsWindows()) GTEST_SKIP() << "only the Windows build takes backslash paths";
  }
  // Writes a one-page PDF of 595x842 points, which is 210x297 mm (595 / 72 * 25.4 = 209.9), hence
  // the "A4" in the split file names expected below. Missing parent folders are made first, and
  // existing ones do no harm. ASSERT_TRUE needs a function returning void and leaves only this
  // helper: after a failed write the calling test is marked failed but goes on.
  void writePdf(const fs::path& path) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(pdf::testing::WritePdf(Pages({Page({0, 0, 595, 842})}), path.string()));
  }
};

TEST_F(WindowsProgramTest, BackslashPathsAreWalkedAndMatched) {
  TempDir cwd;
  writePdf(cwd / "docs/b.pdf");
  writePdf(cwd / "docs/A.PDF");
  writePdf(cwd / "docs/a/c.pdf");
  struct Case {
    std::vector<std::string> inputs;
    std::string err;
  };
  // A folder is walked with its subfolders: A.PDF, then c.pdf from folder a, then b.pdf. The
  // pattern stays in its own folder and matches case, so of the three files "*.pdf" takes b.pdf
  // alone. Files named one by one keep the order of the arguments, here c.pdf before b.pdf.
  const std::vector<Case> cases = {
      {{".\\docs"},
       "[progress] 1/3 done: A.PDF\n[progress] 2/3 done: c.pdf\n[progress] 3/3 done: b.pdf\n"},
      {{"docs\\*.pdf"}, "[progress] 1/1 done: b.pdf\n"},
      {{"docs\\a\\c.pdf", "docs/b.pdf"},
       "[progress] 1/2 done: c.pdf\n[progress] 2/2 done: b.pdf\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs[0]);
    std::vector<std::string> args = {"report", "-p"};
    args.insert(args.end(), c.inputs.begin(), c.inputs.end());
    RunResult r = run(args, cwd.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
  }
  writeFile(cwd / "docs/notes.txt", "x");
  // Unlike "*.pdf", the pattern "*" also matches notes.txt, and a matched file that is no PDF is
  // an error instead of being passed over. The text file is added only now because the cases above
  // expect clean runs. The message doubles the backslash inside its quotes, so the literal needs
  // four.
  RunResult r = run({"report", "docs\\*"}, cwd.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: input \"docs\\\\notes.txt\" is not a pdf file\n");
}

TEST_F(WindowsProgramTest, DroppedFilesWithABracketAreFound) {
  // Explorer hands a dropped file over by its whole path: the default command runs on it.
  TempDir installed;
  // The default command comes from the sheetprefs.json beside the program, so the test runs a copy
  // in a folder of its own and leaves the shared program's folder untouched.
  fs::path program = installed / programPath().filename().string();
  fs::copy_file(programPath(), program);
  writeFile(installed / "sheetprefs.json", R"({"defaultCommand":"report","defaultOptions":"-p"})");
  TempDir cwd;
  // Read as a pattern, "[copy]" would stand for a single one of its letters and miss this very
  // file, and the "[" in the next name is never closed. Both must be taken as plain file names.
  writePdf(cwd / "br/Invoice [copy].pdf");
  writePdf(cwd / "br/scan[1.pdf");
  RunResult r = runProgram(program,
                           {programView(cwd / "br/Invoice [copy].pdf"), programView(cwd / "br/scan[1.pdf")},
                           cwd.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "[progress] 1/2 done: Invoice [copy].pdf\n[progress] 2/2 done: scan[1.pdf\n");
  // The report belongs in the working folder, not in the folder of the program.
  EXPECT_TRUE(fs::exists(cwd / "report.csv"));
}

TEST_F(WindowsProgramTest, ABareDriveIsTheCurrentFolderOfThatDrive) {
  // The program starts in `cwd`, on wine's drive Z:, which is then Z:'s current folder.
  TempDir cwd;
  writePdf(cwd / "a.pdf");
  writePdf(cwd / "sub/b.pdf");
  RunResult r = run({"report", "-p", "Z:"}, cwd.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "[progress] 1/2 done: a.pdf\n[progress] 2/2 done: b.pdf\n");
  // Paths found below "Z:" stay relative to that folder.
  writeFile(cwd / "sub/empty.pdf", "");
  r = run({"report", "Z:"}, cwd.path());
  EXPECT_EQ(r.status, 1);
  // There is no backslash after the colon: "Z:\sub" would start at the root of the drive instead
  // of its current folder. The zero-byte file makes the run fail so that the message shows the
  // path, and only the start of the message is compared.
  EXPECT_EQ(r.err.rfind("error: collect pages \"Z:sub\\\\empty.pdf\": ", 0), 0u) << r.err;
}

TEST_F(WindowsProgramTest, DevicePathsKeepTheirPrefix) {
  TempDir cwd;
  writePdf(cwd / "orders/a.pdf");
  writePdf(cwd / "orders/sub/b.pdf");
  const std::string orders = "\\\\.\\" + programView(cwd / "orders");
  struct Case {
    std::string input;
    std::string err;
  };
  // Walking the folder reaches sub/b.pdf, while the pattern finds only a.pdf at the top. The last
  // case uses the other device prefix, \\?\, and starts in the subfolder.
  const std::vector<Case> cases = {
      {orders, "[progress] 1/2 done: a.pdf\n[progress] 2/2 done: b.pdf\n"},
      {orders + "\\*.pdf", "[progress] 1/1 done: a.pdf\n"},
      {"\\\\?\\" + programView(cwd / "orders/sub"), "[progress] 1/1 done: b.pdf\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    RunResult r = run({"report", "-p", c.input}, cwd.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.err);
  }
  writeFile(cwd / "orders/sub/empty.pdf", "");
  RunResult r = run({"report", orders}, cwd.path());
  EXPECT_EQ(r.status, 1);
  // The path found by the walk must still begin with the device prefix that was given, with the
  // subfolder and file name added by backslashes.
  EXPECT_EQ(r.err.rfind("error: collect pages " + quoted(orders + "\\sub\\empty.pdf") + ": ", 0), 0u)
      << r.err;
}

TEST_F(WindowsProgramTest, DriveLetterOutputGetsItsExtension) {
  // Drive C: of the program is the folder drive_c below WINEPREFIX. Without that variable the test
  // cannot find the output from its own side.
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr || *prefix == '\0') GTEST_SKIP() << "WINEPREFIX is not set";
  fs::path folder = fs::path(prefix) / "drive_c/jobs.2024";
  fs::create_directories(folder);
  // A file left by an earlier run would let the check for out.csv pass without the program writing
  // anything.
  fs::remove(folder / "out.csv");
  TempDir cwd;
  writePdf(cwd / "a.pdf");
  // The only dot is in the folder name. Looking for an extension in the whole path would find
  // ".2024\out" and add nothing; only the last part, "out", may decide, which gives out.csv.
  RunResult r = run({"report", "-o", "C:\\jobs.2024\\out", "a.pdf"}, cwd.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(folder / "out.csv"));
  // The folder lies outside any TempDir, so it has to be removed by hand.
  fs::remove_all(folder);
}

TEST_F(WindowsProgramTest, DotBackslashSfIsAnInputOfTheDefaultCommand) {
  TempDir installed;
  fs::path program = installed / programPath().filename().string();
  fs::copy_file(programPath(), program);
  writeFile(installed / "sheetprefs.json",
            R"({"defaultCommand":"report","defaultOptions":"-p -o \"my report\""})");
  TempDir cwd;
  writePdf(cwd / "sf/b.pdf");
  writePdf(cwd / "a.pdf");
  // A plain "sf" in first place would be the split command. With ".\" in front it is a path, so
  // the default command runs, walks the folder and then takes a.pdf: b.pdf comes first because
  // inputs keep their given order. The escaped quotes in defaultOptions keep "my report" one
  // argument, blank included.
  RunResult r = runProgram(program, {".\\sf", "a.pdf"}, cwd.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "[progress] 1/2 done: b.pdf\n[progress] 2/2 done: a.pdf\n");
  EXPECT_TRUE(fs::exists(cwd / "my report.csv"));
}

TEST_F(WindowsProgramTest, SplitBaseNamesWithBackslashes) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;  // relative to the working folder
  };
  // Both inputs hold one A4 page, so each split gives a single file of two pages, with the range
  // 0001-0002 running across the inputs. With -b alone the report goes beside the PDF files, with
  // -o alone the PDF files go beside the report, and with both each goes to its own folder.
  const std::vector<Case> cases = {
      {{"sf", "-b", "out\\order42", "-o", "r\\list"}, {"out/order42 A4 (2 pg.).pdf", "r/list.csv"}},
      {{"sf", "-b", "out\\sub\\order42"},
       {"out/sub/order42 A4 (2 pg.).pdf", "out/sub/split-formats-report.csv"}},
      {{"sr", "-b", ".\\order42", "-f", "json"},
       {"order42 pages 0001-0002 A4 (2 pg.).pdf", "split-ranges-report.json"}},
      {{"sr", "-o", "reports\\r.json"}, {"reports/merged pages 0001-0002 A4 (2 pg.).pdf", "reports/r.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2]);
    TempDir cwd;
    writePdf(cwd / "a.pdf");
    writePdf(cwd / "b.pdf");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"a.pdf", ".\\b.pdf"});
    RunResult r = run(args, cwd.path());
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& f : c.files) EXPECT_TRUE(fs::is_regular_file(cwd / f)) << f;
  }
}

// Windows stores "dir " as "dir": the folder created and the folder written must be one,
// and a report name ending in a dot gets its extension after the dot is dropped.
TEST_F(WindowsProgramTest, FoldersWithTrailingBlanksAndDotsAreTheFoldersWindowsMakes) {
  TempDir cwd;
  writePdf(cwd / "a.pdf");
  RunResult r = run({"sr", "-b", "dir \\ord", "a.pdf"}, cwd.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(cwd / "dir/ord pages 0001-0001 A4 (1 pg.).pdf"));
  EXPECT_TRUE(fs::is_regular_file(cwd / "dir/split-ranges-report.csv"));
  // A mixed tail is dropped as a whole: "out. ." becomes "out" and "r " becomes "r". "list." first
  // loses its dot and then gets ".csv", not "list..csv".
  RunResult dotted = run({"sf", "-b", "out. .\\x", "-o", "r \\list.", "a.pdf"}, cwd.path());
  EXPECT_EQ(dotted.status, 0) << dotted.err;
  EXPECT_TRUE(fs::is_regular_file(cwd / "out/x A4 (1 pg.).pdf"));
  EXPECT_TRUE(fs::is_regular_file(cwd / "r/list.csv"));
}

// "all." would be a PDF named "all" that Explorer does not open as one: the extension is
// decided once Windows has dropped the trailing dots and blanks.
TEST_F(WindowsProgramTest, ANameEndingInADotGetsItsExtension) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
  };
  // In the last case the name already ends in ".json" once the dot is gone, so no second extension
  // may follow: list.json, not list.json.json.
  const std::vector<Case> cases = {
      {{"join", "-nb", "-o", "all."}, "all.pdf"},
      {{"join", "-nb", "-o", "out\\all . ."}, "out/all.pdf"},
      {{"report", "-o", "list."}, "list.csv"},
      {{"report", "-f", "json", "-o", "list.json."}, "list.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir cwd;
    writePdf(cwd / "a.pdf");
    writePdf(cwd / "b.pdf");
    fs::create_directories(cwd / "out");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"a.pdf", "b.pdf"});
    RunResult r = run(args, cwd.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(cwd / c.file));
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(cwd.path())) files += e.is_regular_file();
    // The two inputs and one output make three. A second file under the undecided name would make
    // four; the empty folder "out" does not count, as only regular files are added up.
    EXPECT_EQ(files, 3u) << "only the inputs and " << c.file;
  }
}

// Windows sends what is written to a name like AUX or COM1 to that device, whatever the
// extension: each such -o, and each such folder of a base name, is refused with one
// error naming it and nothing written; NUL alone as -o discards the output.
TEST_F(WindowsProgramTest, DeviceNamesAreRefusedAndNulDiscards) {
  struct Case {
    std::vector<std::string> args;
    std::string err;  // empty: status 0
  };
  std::vector<Case> cases;
  for (std::string device : {"CON", "PRN", "AUX", "NUL", "COM1", "COM9", "LPT1", "LPT0", "CONIN$", "CONOUT$"}) {
    // The argument is in lower case while the message names the device in capitals, so the match
    // must ignore case. The cast to unsigned char is needed because tolower is undefined for
    // negative values other than EOF.
    const std::string lower = [&] {
      std::string l = device;
      for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return l;
    }();
    const std::string withExt = lower + ".csv";
    cases.push_back({{"report", "-o", withExt},
                     "error: output " + e2e::quoted(withExt) + ": " + e2e::quoted(withExt) + " is the Windows device " +
                         device + ", not a file\n"});
    // NUL alone is left out here because it is accepted, as the cases after the loop check; with
    // an extension, as in "nul.csv", it is refused like the others.
    if (device != "NUL") {
      cases.push_back({{"report", "-o", device},
                       "error: output " + e2e::quoted(device) + ": " + e2e::quoted(device) + " is the Windows device " +
                           device + ", not a file\n"});
    }
    // The device stands in the middle of the path, for example out\com1\x. The message quotes the
    // whole base name first and then only the folder at fault.
    const std::string base = "out\\" + lower + "\\x";
    cases.push_back({{"split-ranges", "-b", base},
                     "error: base name " + e2e::quoted(base) + ": " + e2e::quoted(lower) + " is the Windows device " +
                         device + ", not a folder\n"});
  }
  cases.push_back({{"join", "-nb", "-o", "aux.pdf"},
                   "error: output \"aux.pdf\": \"aux.pdf\" is the Windows device AUX, not a file\n"});
  cases.push_back({{"join", "-o", "com1"}, "error: output \"com1\": \"com1\" is the Windows device COM1, not a file\n"});
  // With a folder in front the two quoted names differ: first the whole output as given, then only
  // its last part.
  cases.push_back({{"split-formats", "-o", "r\\Lpt1.Csv"},
                   "error: output \"r\\\\Lpt1.Csv\": \"Lpt1.Csv\" is the Windows device LPT1, not a file\n"});
  cases.push_back({{"report", "-o", "NUL"}, ""});
  cases.push_back({{"report", "-f", "json", "-o", "nul"}, ""});
  cases.push_back({{"join", "-nb", "-o", "NUL"}, ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[c.args.size() - 1]);
    TempDir cwd;
    writePdf(cwd / "a.pdf");
    std::vector<std::string> args = c.args;
    args.push_back("a.pdf");
    RunResult r = run(args, cwd.path());
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 1);
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(cwd.path())) files += e.is_regular_file();
    // Holds for the refused runs and for NUL alike: a.pdf stays the only file. A split must
    // therefore refuse the name before it writes its first PDF.
    EXPECT_EQ(files, 1u) << "nothing written beside the input";
  }
}

TEST_F(WindowsProgramTest, SplitIntoADriveLetterFolder) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (prefix == nullptr || *prefix == '\0') GTEST_SKIP() << "WINEPREFIX is not set";
  fs::path folder = fs::path(prefix) / "drive_c/split.jobs";
  // Whatever an earlier run left must go first, or the checks below could pass on old files.
  fs::remove_all(folder);
  TempDir cwd;
  writePdf(cwd / "Plan.PDF");
  // The report goes beside the files.
  RunResult r = run({"sf", "-b", "C:\\split.jobs\\x", "Plan.PDF"}, cwd.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(folder / "x A4 (1 pg.).pdf"));
  EXPECT_TRUE(fs::is_regular_file(folder / "split-formats-report.csv"));
  RunResult plain = run({"sr", "-o", "C:\\split.jobs\\r.csv", "Plan.PDF"}, cwd.path());
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_TRUE(fs::is_regular_file(folder / "Plan pages 0001-0001 A4 (1 pg.).pdf"));
  // A single input gives its own name, without ".PDF", as the base name. All its pages fall into
  // one range, so the output must equal the input byte for byte.
  EXPECT_EQ(readFile(folder / "Plan pages 0001-0001 A4 (1 pg.).pdf"), readFile(cwd / "Plan.PDF"));
  fs::remove_all(folder);
}

TEST_F(WindowsProgramTest, JoinTakesBackslashPathsAndReplacesAnInput) {
  TempDir cwd;
  writePdf(cwd / "docs/a.pdf");
  // Two pages of 284x425 points are 100x150 mm (284 / 72 * 25.4 = 100.2). The settings below name
  // no such format, so the outline shows the size itself, marked "!!!" and red.
  ASSERT_TRUE(pdf::testing::WritePdf(Pages({Page({0, 0, 284, 425}), Page({0, 0, 284, 425})}),
                                     (cwd / "docs/b.pdf").string()));
  fs::create_directories(cwd / "out");
  writeFile(cwd / "settings.json", R"({"formats": [ { "name": "Формат А4", "h": 297, "w": 210 } ]})");
  const std::string outline =
      "Формат А4 (1 pg.) @1 /Fit blue open\n"
      "  Формат А4 0001-0001 @1 /Fit\n"
      "!!! 100x150 (2 pg.) @2 /Fit red open\n"
      "  100x150 0002-0003 @2 /Fit\n";
  struct Case {
    std::vector<std::string> args;
    std::string output;
    std::string wantOutline;
  };
  // The case that overwrites docs\a.pdf has to stay last: afterwards that file holds three pages,
  // and the earlier cases count on it having one.
  const std::vector<Case> cases = {
      {{"-o", "out\\joined", "docs\\a.pdf", "docs\\b.pdf"}, "out/joined.pdf", outline},
      {{"-nb", "-o", "out\\plain", "docs\\*.pdf"}, "out/plain.pdf",
       "a.pdf @1 /Fit\nb.pdf @2 /Fit\n"},
      // The output names an existing input: read first, replaced at the end.
      {{"-o", "docs\\a.pdf", "docs\\a.pdf", "docs\\b.pdf"}, "docs/a.pdf", outline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::string> args = {"join", "-c", "settings.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run(args, cwd.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(pdf::testing::QpdfPageCount((cwd / c.output).string()), 3);
    EXPECT_EQ(pdf::testing::ReadOutline((cwd / c.output).string()), c.wantOutline);
  }
  size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(cwd.path())) files += e.is_regular_file();
  // The five are docs/a.pdf, docs/b.pdf, settings.json, out/joined.pdf and out/plain.pdf. The last
  // case adds none, since it replaces an input.
  EXPECT_EQ(files, 5u) << "no temporary file left beside the outputs";
}

}  // namespace
}  // namespace windows_e2e_test
}  // namespace e2e
