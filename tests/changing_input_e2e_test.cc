// End-to-end runs whose input is truncated or overwritten in place while the program reads
// it: the run ends with one error line naming the input, leaves no output under its final
// name and no temporary file, and never spins on a file whose end moved.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/testing/hostile_pdf.h"
#include "program_runner.h"

namespace e2e {
namespace changing_input_e2e_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettings = R"({
  "formats": [ { "name": "A4", "h": 297, "w": 210 }, { "name": "A3", "h": 420, "w": 297 } ]
})";

enum class Change { kTruncate, kOverwriteMiddle };

struct Case {
  std::vector<std::string> command;  // before the settings and the input
  Change change;
  int percent;  // kTruncate: the size left, in percent of the file
};

std::string describe(const Case& c) {
  std::string text;
  for (const std::string& word : c.command) text += word + " ";
  if (c.change == Change::kOverwriteMiddle) return text + "/ middle third overwritten with zeros";
  return text + "/ truncated to " + std::to_string(c.percent) + "%";
}

void change(const fs::path& path, const Case& c) {
  const auto size = static_cast<std::streamoff>(fs::file_size(path));
  if (c.change == Change::kTruncate) {
    fs::resize_file(path, static_cast<uintmax_t>(size * c.percent / 100));
    return;
  }
  // In place: the same file, the same size, other bytes.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(size / 3);
  const std::string zeros(static_cast<size_t>(size / 3), '\0');
  file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
}

// Any entry of `dir`: an output under its temporary name or its final one.
bool anyOutput(const fs::path& dir) {
  std::error_code ec;
  return fs::directory_iterator(dir, ec) != fs::directory_iterator();
}

// The last line of `text`, without its line feed.
std::string lastLine(const std::string& text) {
  const std::string body = text.ends_with('\n') ? text.substr(0, text.size() - 1) : text;
  const size_t at = body.rfind('\n');
  return at == std::string::npos ? body : body.substr(at + 1);
}

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// 3,000 pages in runs of five A4 and five A3 pages, 2 KB of text each (about 7 MB): six
// hundred outputs of split-ranges, two large ones of split-formats, and a join that takes
// a while to write. The change comes the moment the first file of the run appears in its
// output folder, when most of the input is still to be read.
class ChangingInputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    input_ = new TempDir;
    writeFile(*input_ / "settings.json", kSettings);
    writeFile(*input_ / "c.pdf", pdf::testing::PageRunsPdf(3000, 5, 2000));
  }
  static void TearDownTestSuite() {
    delete input_;
    input_ = nullptr;
  }
  static TempDir* input_;
};

TempDir* ChangingInputTest::input_ = nullptr;

TEST_F(ChangingInputTest, InputChangedMidRunEndsInOneErrorAndLeavesNoOutput) {
  const std::vector<std::vector<std::string>> commands = {
      {"split-ranges", "-j", "1", "-b", "out/x"},
      {"split-ranges", "-j", "2", "-b", "out/x"},
      {"split-formats", "-j", "2", "-b", "out/x"},
      {"join", "-nb", "-o", "out/J.pdf"},
      {"join", "-o", "out/J.pdf"},
  };
  std::vector<Case> cases;
  for (const auto& command : commands) {
    for (int percent : {0, 50, 99}) cases.push_back({command, Change::kTruncate, percent});
    cases.push_back({command, Change::kOverwriteMiddle, 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c));
    TempDir dir;
    fs::copy_file(*input_ / "settings.json", dir / "settings.json");
    fs::copy_file(*input_ / "c.pdf", dir / "c.pdf");
    fs::create_directory(dir / "out");
    std::vector<std::string> args = c.command;
    args.insert(args.end(), {"-c", "settings.json", "c.pdf"});
    // A run that loops on the changed file is stopped here; a whole run takes a few seconds.
    RunOptions options;
    options.timeLimit = std::chrono::seconds(120);
    RunningProgram program(programPath(), args, dir.path(), options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool seen = false;
    while (!program.ended() && std::chrono::steady_clock::now() < deadline) {
      if ((seen = anyOutput(dir / "out"))) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (seen) change(dir / "c.pdf", c);
    RunResult r = program.wait();
    ASSERT_TRUE(seen) << "the run ended before a file of it appeared: " << describeEnd(r) << ": " << r.err;
    EXPECT_FALSE(r.timedOut) << "the run did not end";
    EXPECT_EQ(r.status, 1) << describeEnd(r) << ": " << r.err;
    // One error line, naming the input (a split prints its information line first).
    const bool split = c.command[0] != "join";
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), split ? 2 : 1) << r.err;
    const std::string last = lastLine(r.err);
    EXPECT_TRUE(last.starts_with("error: ")) << r.err;
    EXPECT_TRUE(last.ends_with("input \"c.pdf\" changed while it was read")) << r.err;
    EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{}) << "outputs or temporary files stayed";
  }
}

// Replacing the input by another file under its name (a rename over it) leaves the open
// file readable as it was, but a reader that opens the name again would read the other:
// also a change.
TEST_F(ChangingInputTest, InputReplacedUnderItsNameIsAChange) {
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"split-ranges", "-j", "2", "-b", "out/x"},
        {"join", "-nb", "-o", "out/J.pdf"}}) {
    SCOPED_TRACE(command[0]);
    TempDir dir;
    fs::copy_file(*input_ / "settings.json", dir / "settings.json");
    fs::copy_file(*input_ / "c.pdf", dir / "c.pdf");
    fs::copy_file(*input_ / "c.pdf", dir / "other.pdf");
    fs::create_directory(dir / "out");
    std::vector<std::string> args = command;
    args.insert(args.end(), {"-c", "settings.json", "c.pdf"});
    RunOptions options;
    options.timeLimit = std::chrono::seconds(120);
    RunningProgram program(programPath(), args, dir.path(), options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool seen = false;
    while (!program.ended() && std::chrono::steady_clock::now() < deadline) {
      if ((seen = anyOutput(dir / "out"))) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The same bytes, another file.
    if (seen) fs::rename(dir / "other.pdf", dir / "c.pdf");
    RunResult r = program.wait();
    ASSERT_TRUE(seen) << "the run ended before a file of it appeared: " << r.err;
    EXPECT_EQ(r.status, 1) << describeEnd(r) << ": " << r.err;
    EXPECT_TRUE(lastLine(r.err).starts_with("error: ")) << r.err;
    EXPECT_TRUE(lastLine(r.err).ends_with("input \"c.pdf\" changed while it was read")) << r.err;
    EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace changing_input_e2e_test
}  // namespace e2e
