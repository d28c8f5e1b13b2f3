// End-to-end runs of the split commands and join stopped by SIGINT, SIGTERM or SIGHUP
// mid-run: the program dies by that signal and leaves no temporary merged file, no
// temporary output and no partly written PDF under a final name. A reader of the console
// lines that goes away (a pipe into head) costs those lines, not the work.

#include <signal.h>

#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/testing/outline_json.h"
#include "pdf/testing/pdf_builder.h"
#include "program_runner.h"

namespace e2e {
namespace interrupt_e2e_test {
namespace {

namespace fs = std::filesystem;
using pdf::testing::Node;
using pdf::testing::Page;
using pdf::testing::Pages;

constexpr const char* kSettings = R"({
  "formats": [ { "name": "A4", "h": 297, "w": 210 }, { "name": "A3", "h": 420, "w": 297 } ]
})";
const std::vector<std::string> kInputs = {"a.pdf", "b.pdf", "c.pdf"};

/// Three inputs of 300 pages each in runs of three A4 and three A3 pages: a merge, then a
/// hundred and fifty outputs for split-ranges, two large ones for split-formats.
class InterruptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    inputs_ = new TempDir;
    writeFile(*inputs_ / "settings.json", kSettings);
    std::vector<Node> pages;
    for (int i = 0; i < 300; ++i) {
      pages.push_back(Page(i / 3 % 2 == 0 ? pdf::Rect{0, 0, 595, 842} : pdf::Rect{0, 0, 842, 1191}));
    }
    for (const std::string& name : kInputs) {
      ASSERT_TRUE(pdf::testing::WritePdf(Pages(pages), (*inputs_ / name).string()).has_value());
    }
  }
  static void TearDownTestSuite() {
    delete inputs_;
    inputs_ = nullptr;
  }
  /// Puts the inputs and the settings into `dir`; returns `command` with the settings and
  /// the inputs after it.
  static std::vector<std::string> prepare(const fs::path& dir, std::vector<std::string> command) {
    for (const std::string& name : kInputs) fs::copy_file(*inputs_ / name, dir / name);
    fs::copy_file(*inputs_ / "settings.json", dir / "settings.json");
    command.insert(command.end(), {"-c", "settings.json"});
    command.insert(command.end(), kInputs.begin(), kInputs.end());
    return command;
  }
  /// Starts `command` on the inputs in `dir`, with `temp` as its temporary folder.
  static RunningProgram start(const std::vector<std::string>& command, const fs::path& dir,
                              const fs::path& temp) {
    return RunningProgram(programPath(), prepare(dir, command), dir,
                          RunOptions{{"TMPDIR=" + temp.string()}, 0, 0});
  }
  static TempDir* inputs_;
};

TempDir* InterruptTest::inputs_ = nullptr;

bool isInput(const std::string& name) {
  return name == "settings.json" || std::find(kInputs.begin(), kInputs.end(), name) != kInputs.end();
}

/// The files below `dir`, as relative paths. The folder may change while it is read (the run
/// under way writes in it, and ThreadSanitizer's runtime makes and removes a file of its own
/// in the program's temporary folder as the program starts): a file that goes away
/// meanwhile is left out.
std::vector<std::string> filesBelow(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code gone;
    if (it->is_regular_file(gone)) names.push_back(it->path().lexically_relative(dir).generic_string());
  }
  return names;
}

// A file of the run under way: the split's merged input in the temporary folder, or an
// output being written under its temporary name (the join writes nothing else).
bool hasWorkFile(const fs::path& temp, const fs::path& dir) {
  for (const std::string& name : filesBelow(temp)) {
    if (name.starts_with("sheetsort-merged-")) return true;
  }
  for (const std::string& name : filesBelow(dir)) {
    if (name.ends_with(".tmp")) return true;
  }
  return false;
}

/// Nothing is left in `temp`, no temporary output in `dir`, and every PDF in `dir` is whole.
/// With `emptyMayStay`, an empty temporary output is let through with a note: on Windows a
/// process ended from outside between creating an output's file and marking it for the
/// system to remove (two calls in a row) leaves it, empty, and the test's stop lands in
/// that moment when it comes the instant the file appears.
void expectNothingPartial(const fs::path& dir, const fs::path& temp, bool emptyMayStay = false) {
  EXPECT_EQ(filesBelow(temp), std::vector<std::string>{}) << "left in the temporary folder";
  for (const std::string& name : filesBelow(dir)) {
    if (isInput(name)) continue;
    SCOPED_TRACE(name);
    if (emptyMayStay && name.ends_with(".tmp") && fs::file_size(dir / name) == 0) {
      std::cout << "[ note ] an empty " << name << " stayed: stopped as it was made\n";
      continue;
    }
    EXPECT_FALSE(name.ends_with(".tmp")) << "a temporary output stayed";
    if (!name.ends_with(".pdf")) continue;
    // A PDF under its final name is complete: it ends in its end-of-file marker and
    // qpdf reads its pages.
    const std::string bytes = readFile(dir / name);
    const size_t eof = bytes.rfind("%%EOF");
    EXPECT_TRUE(eof != std::string::npos && bytes.size() - eof <= 7) << "cut short";
    EXPECT_GT(pdf::testing::QpdfPageCount((dir / name).string()), 0);
  }
}

TEST_F(InterruptTest, SignalLeavesNoTemporaryOrPartialFile) {
  if (programIsWindows()) GTEST_SKIP() << "POSIX signals";
  struct Case {
    std::vector<std::string> command;
    int sig;
    int afterMs;  // how long after the first file of the run appears the signal comes
  };
  std::vector<Case> cases;
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"split-ranges"}, {"split-formats"}, {"join", "-o", "joined"}}) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      for (int afterMs : {0, 150}) cases.push_back({command, sig, afterMs});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0] + " " + sigabbrev_np(c.sig) + " after " + std::to_string(c.afterMs) +
                 " ms");
    TempDir dir;
    TempDir temp;
    RunningProgram program = start(c.command, dir.path(), temp.path());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool seen = false;
    while (!program.ended() && std::chrono::steady_clock::now() < deadline) {
      if ((seen = hasWorkFile(temp.path(), dir.path()))) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
    program.signal(c.sig);
    RunResult r = program.wait();

    if (!seen && c.command[0] == "join") {
      // The join keeps its work in memory and writes one file at its end, so a short write
      // can fall between two looks; the run then ended before the signal and must be whole.
      EXPECT_EQ(r.status, 0) << r.err;
      expectNothingPartial(dir.path(), temp.path());
      continue;
    }
    ASSERT_TRUE(seen) << "the run ended before a file of it appeared: " << r.err;
    if (c.afterMs == 0) {
      EXPECT_EQ(r.signal, c.sig) << "the run was not stopped mid-way; status " << r.status;
    } else {
      // A later signal may find a fast run finishing; what it leaves must be whole all
      // the same.
      EXPECT_TRUE(r.signal == c.sig || r.status == 0) << "status " << r.status << ": " << r.err;
    }
    expectNothingPartial(dir.path(), temp.path());
  }
}

// On Windows a run is stopped by Ctrl+C, Ctrl+Break (console events, sent by
// stop_program.exe from the console the program shares) or End task (TerminateProcess,
// which no handler sees), at several moments of a split and a join: nothing temporary is
// left, neither beside the outputs nor in the temporary folder, and no PDF is partly
// written. The console events end the run with the status Windows gives a program that
// Ctrl+C ended; End task with the status it was given.
TEST_F(InterruptTest, WindowsConsoleEventsAndEndTaskLeaveNoTemporaryFile) {
  if (!programIsWindows()) GTEST_SKIP() << "Windows console events and End task";
  const char* stopProgram = std::getenv("SHEETSORT_STOP_PROGRAM");
  if (stopProgram == nullptr || *stopProgram == '\0') {
    GTEST_SKIP() << "SHEETSORT_STOP_PROGRAM names no stop_program.exe (scripts/windows-build.sh sets it)";
  }
  struct Case {
    std::vector<std::string> command;
    std::string how;
    int afterMs;  // how long after the first file of the run appears it is stopped
  };
  std::vector<Case> cases;
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"split-ranges"}, {"split-formats"}, {"join", "-o", "joined"},
        {"join", "-nb", "-o", "joined"}}) {
    for (const char* how : {"ctrl-c", "ctrl-break", "terminate"}) {
      for (int afterMs : {0, 300}) cases.push_back({command, how, afterMs});
    }
  }
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& word : c.command) label += word + " ";
    SCOPED_TRACE(label + c.how + " after " + std::to_string(c.afterMs) + " ms");
    TempDir dir;
    TempDir temp;
    TempDir control;
    const fs::path go = control / "go";
    std::vector<std::string> args = {c.how, programView(go), programView(temp.path()),
                                     programView(programPath())};
    const std::vector<std::string> run = prepare(dir.path(), c.command);
    args.insert(args.end(), run.begin(), run.end());
    RunningProgram stopper(stopProgram, args, dir.path());

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool seen = false;
    while (!stopper.ended() && std::chrono::steady_clock::now() < deadline) {
      if ((seen = hasWorkFile(temp.path(), dir.path()))) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
    writeFile(go, "");
    RunResult r = stopper.wait();
    if (r.status == 4) {
      // wine delivers no Ctrl+Break; the program shares its handler with Ctrl+C.
      std::cout << "[ note ] " << c.how << ": " << r.out;
      continue;
    }
    ASSERT_EQ(r.status, 0) << describeEnd(r) << ": " << r.out << r.err;

    const bool stopped = r.out.starts_with("stopped\n");
    const std::string code = r.out.substr(r.out.find("exit ") + 5, 10);
    // What each run showed, for the log: where wine's timing put the stop.
    std::cout << "[ case ] " << label << c.how << " after " << c.afterMs << " ms: "
              << (stopped ? "stopped" : "ended first") << ", exit " << code << "\n";
    if (!seen && c.command[0] == "join") {
      // The join writes one file at its end (see SignalLeavesNoTemporaryOrPartialFile).
      EXPECT_TRUE(!stopped || code != "0x00000000") << r.out << r.err;
    } else {
      ASSERT_TRUE(seen) << "the run ended before a file of it appeared: " << r.out << r.err;
    }
    if (stopped && code != "0x00000000") {
      // 130 for the console events, the status a shell shows for SIGINT on Linux.
      EXPECT_EQ(code, c.how == "terminate" ? "0x00000001" : "0x00000082") << r.err;
    } else {
      // A stop that comes late finds the run complete, which then ends as a success (the
      // join's file exists only in the run's last moments, so even a stop sent the moment
      // it appears may arrive once it is in place); what it leaves must be whole all the
      // same. The splits' first files come early: a stop sent then ends the run mid-way.
      EXPECT_TRUE(c.afterMs > 0 || !seen || c.command[0] == "join")
          << "the run was not stopped mid-way: " << r.out << r.err;
      EXPECT_EQ(code, "0x00000000") << r.err;
    }
    expectNothingPartial(dir.path(), temp.path(), c.how == "terminate" && c.afterMs == 0);
  }
}

// A pipe into `head -1` closes after the first line: the progress lines after it are lost,
// the split or join itself finishes as it would have, with status 0 and all its files.
TEST_F(InterruptTest, ConsoleReaderGoneLosesLinesNotTheWork) {
  if (programIsWindows()) GTEST_SKIP() << "POSIX pipes and signals";
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"split-ranges", "-p", "-t"}, {"join", "-p", "-t", "-o", "joined"}}) {
    SCOPED_TRACE(command[0]);
    TempDir dir;
    TempDir temp;
    // bash reports the program's own status, not head's.
    std::vector<std::string> args = {"-c", "\"$0\" \"$@\" 2>&1 | head -1 >/dev/null; exit ${PIPESTATUS[0]}",
                                     programPath().string()};
    const std::vector<std::string> run = prepare(dir.path(), command);
    args.insert(args.end(), run.begin(), run.end());
    RunResult r = runProgram("/bin/bash", args, dir.path(), {"TMPDIR=" + temp.path().string()});
    EXPECT_EQ(r.status, 0) << describeEnd(r) << ": " << r.err;
    if (command[0] == "join") {
      EXPECT_EQ(pdf::testing::QpdfPageCount((dir / "joined.pdf").string()), 900);
    } else {
      // The report lists every output: eight lines of head, one line per file.
      const std::string report = readFile(dir / "split-ranges-report.csv");
      const auto lines = std::count(report.begin(), report.end(), '\n');
      EXPECT_EQ(filesBelow(dir.path()).size(), kInputs.size() + 2 + (lines - 8)) << report;
      EXPECT_GT(lines, 8);
    }
    expectNothingPartial(dir.path(), temp.path());
  }
}

// A Ctrl+C that comes once the last output is in place (the joined file, the split's
// report) finds the work done: the run ends with status 0 and its files whole (it once
// ended by the signal, status 130, with the output complete). The signal is sent the
// moment the output appears; a run that has ended by then shows the same.
TEST_F(InterruptTest, InterruptAfterTheLastOutputIsInPlaceIsASuccess) {
  if (programIsWindows()) GTEST_SKIP() << "POSIX signals";
  struct Case {
    std::vector<std::string> command;
    std::string last;  // the output that completes the run
  };
  const std::vector<Case> cases = {
      {{"join", "-o", "joined"}, "joined.pdf"},
      {{"join", "-nb", "-o", "joined"}, "joined.pdf"},
      {{"split-formats"}, "split-formats-report.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0] + " " + c.last);
    TempDir dir;
    TempDir temp;
    RunningProgram program = start(c.command, dir.path(), temp.path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!program.ended() && !fs::exists(dir / c.last) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    program.signal(SIGINT);
    RunResult r = program.wait();
    EXPECT_EQ(r.status, 0) << describeEnd(r) << ": " << r.err;
    EXPECT_TRUE(fs::exists(dir / c.last));
    expectNothingPartial(dir.path(), temp.path());
  }
}

}  // namespace
}  // namespace interrupt_e2e_test
}  // namespace e2e
