/*
 * Runs both split entry points on small PDFs built in code and checks the report, the output
 * names, the pages read back and what stays on disk. The fixture points the system's temporary
 * folder at a scratch folder for the length of a test, so a merge left behind shows up as a
 * directory entry. Outputs are read back through formatsOf, which turns pages into format names
 * that the tests compare as text. Worker callbacks are gathered under a lock and looked at after
 * the split has returned. The interruption test needs fork and is built outside Windows.
 */
#include "split/split.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/text.h"
#include "split/prepare.h"
#include "split/test_pdfs.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace split {
namespace split_test {
namespace {

namespace fs = std::filesystem;
using testing::formatsOf;
using testing::k100x150;
using testing::kA3;
using testing::kA4;

#ifdef _WIN32
constexpr const char* kTempVariable = "TMP";  // the first one GetTempPathW reads
void setVariable(const char* name, const std::string& value) { ::_putenv_s(name, value.c_str()); }
// On Windows, _putenv_s with an empty value removes the variable, so this is a true unset and not
// a variable set to "".
void unsetVariable(const char* name) { ::_putenv_s(name, ""); }
#else
constexpr const char* kTempVariable = "TMPDIR";
void setVariable(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
void unsetVariable(const char* name) { ::unsetenv(name); }
#endif

// A scratch folder that is also the system's temporary folder while the test runs, so the
// test sees every temporary merge a split makes.
class SplitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp_ = dir_.MakeDir("tmp");
    const char* old = std::getenv(kTempVariable);
    // The value is copied before setVariable runs, because changing the environment may invalidate
    // the pointer getenv returned.
    if (old != nullptr) oldTmp_ = old;
    // Kept apart from oldTmp_ so that a variable that was set but empty is restored as empty,
    // while one that was absent is removed again.
    hadTmp_ = old != nullptr;
    setVariable(kTempVariable, tmp_);
    // If TempDirectory did not follow the variable, tmp_ would stay empty and the checks on
    // temporaries() would pass without proving anything. A fatal failure here skips the test body,
    // but TearDown still restores the environment.
    ASSERT_EQ(fs::path(base::TempDirectory()), fs::path(tmp_));
  }
  void TearDown() override {
    if (hadTmp_) {
      setVariable(kTempVariable, oldTmp_);
    } else {
      unsetVariable(kTempVariable);
    }
  }
  // The names in the temporary folder.
  std::vector<std::string> temporaries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp_)) names.push_back(e.path().filename().string());
    return names;
  }
  // Sorted because directory iteration has no fixed order. Folders are listed as well as files,
  // which the test with a folder in an output's place relies on.
  std::vector<std::string> filesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempDir dir_;
  std::string tmp_;
  std::string oldTmp_;
  bool hadTmp_ = false;
  // Built by the same function formatsOf calls, so a format name in a report and one read back
  // from an output rest on the same settings.
  config::Config shop_ = inspect::testing::shop();
};

// Progress and timing calls, collected from any worker.
struct Calls {
  // Guards both vectors while workers run. The tests read them without the lock, which holds as
  // long as no callback comes after the split has returned.
  std::mutex mu;
  std::vector<int64_t> done;
  std::vector<std::string> timed;
  // The returned function keeps a pointer to this object, so the object must outlive the split it
  // is passed to. Only the running count is recorded.
  ProgressFunc progress() {
    return [this](int64_t d, int64_t, std::string_view) {
      std::lock_guard<std::mutex> lock(mu);
      done.push_back(d);
    };
  }
  TimingFunc timing() {
    return [this](std::string_view label, std::chrono::nanoseconds) {
      std::lock_guard<std::mutex> lock(mu);
      // Copies the label, since the view need not stay valid after the call.
      timed.emplace_back(label);
    };
  }
};

TEST_F(SplitTest, TwoInputsByRangesAndByFormats) {
  const std::string a = testing::writePdf(dir_.File("a.pdf"), {kA4, kA4, kA3});
  const std::string b = testing::writePdf(dir_.File("b.pdf"), {kA4, k100x150});
  const std::string out = dir_.MakeDir("out");
  // The merge has four runs, so 5 covers more workers than jobs. The later passes also write over
  // the outputs of the pass before, under the same names.
  for (int workers : {1, 2, 5}) {
    SCOPED_TRACE(workers);
    Calls calls;
    // The merged pages are A4 A4 A3 A4 100x150. The second input starts with another format than
    // the first one ends with, so the runs are 1-2, 3, 4 and 5.
    auto ranges = SplitRanges({a, b}, &shop_, out, "", workers, calls.progress(), calls.timing());
    ASSERT_TRUE(ranges.has_value()) << ranges.error().message;
    EXPECT_EQ(ranges->Mode, "split-ranges");
    EXPECT_EQ(ranges->SourceFiles, (std::vector<std::string>{"a.pdf", "b.pdf"}));
    EXPECT_EQ(ranges->TotalPages, 5);
    std::vector<std::string> names;
    for (const ItemReport& item : ranges->Items) names.push_back(item.OutputFile);
    EXPECT_EQ(names, (std::vector<std::string>{"merged pages 0001-0002 A4 (2 pg.).pdf",
                                               "merged pages 0003-0003 A3 (1 pg.).pdf",
                                               "merged pages 0004-0004 A4 (1 pg.).pdf",
                                               "merged pages 0005-0005 100x150 (1 pg.).pdf"}));
    EXPECT_EQ(formatsOf(out + "/" + names[0]), "A4 A4");
    EXPECT_EQ(formatsOf(out + "/" + names[1]), "A3");
    EXPECT_EQ(formatsOf(out + "/" + names[3]), "100x150");
    // Workers may finish in any order; what must hold is that each count from 1 to 4 is reported
    // once.
    std::sort(calls.done.begin(), calls.done.end());
    EXPECT_EQ(calls.done, (std::vector<int64_t>{1, 2, 3, 4}));
    // The total has to follow the timing calls of the single steps, so its position is checked and
    // not just its presence.
    EXPECT_EQ(calls.timed.back(), "split-ranges total");
    EXPECT_TRUE(temporaries().empty()) << "the merged file stayed";
  }
  // Groups by format across the whole merge: the A4 file collects merged pages 1, 2 and 4, which
  // do not follow each other. Null callbacks are accepted.
  auto formats = SplitFormats({a, b}, &shop_, out, "order", 2, nullptr, nullptr);
  ASSERT_TRUE(formats.has_value()) << formats.error().message;
  ASSERT_EQ(formats->Items.size(), 3u);
  EXPECT_EQ(formats->Items[0].OutputFile, "order 100x150 (1 pg.).pdf");
  EXPECT_EQ(formats->Items[0].Std, "No");
  EXPECT_EQ(formats->Items[1].OutputFile, "order A3 (1 pg.).pdf");
  EXPECT_EQ(formats->Items[2].OutputFile, "order A4 (3 pg.).pdf");
  EXPECT_EQ(formats->Items[2].WidthMM, 210);
  EXPECT_EQ(formatsOf(out + "/order A4 (3 pg.).pdf"), "A4 A4 A4");
  // By now the folder holds the four outputs by range and the three by format, and all seven are
  // checked.
  if (testing::canCheckWithQpdf()) {
    for (const std::string& name : filesIn(out)) {
      SCOPED_TRACE(name);
      EXPECT_EQ(testing::qpdfCheck(out + "/" + name), "");
    }
  }
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(SplitTest, OneRunIsACopyOfTheInputOrOfTheMerge) {
  const std::string a = testing::writePdf(dir_.File("a.pdf"), {kA4, kA4});
  const std::string b = testing::writePdf(dir_.File("b.pdf"), {kA4});
  const std::string out = dir_.MakeDir("out");
  auto single = SplitFormats({a}, &shop_, out, "", 0, nullptr, nullptr);
  ASSERT_TRUE(single.has_value()) << single.error().message;
  ASSERT_EQ(single->Items.size(), 1u);
  EXPECT_EQ(single->Items[0].OutputFile, "a A4 (2 pg.).pdf");
  // One format covers the whole input, so the output must have the very bytes of the input, not
  // just equal pages.
  EXPECT_EQ(base::testing::ReadFile(out + "/a A4 (2 pg.).pdf"), base::testing::ReadFile(a));
  // Both inputs are A4 throughout, so the run crosses the file boundary and covers pages 1 to 3.
  // No input has the merge's bytes, so the pages are compared instead.
  auto merged = SplitRanges({a, b}, &shop_, out, "", 0, nullptr, nullptr);
  ASSERT_TRUE(merged.has_value()) << merged.error().message;
  ASSERT_EQ(merged->Items.size(), 1u);
  EXPECT_EQ(merged->Items[0].OutputFile, "merged pages 0001-0003 A4 (3 pg.).pdf");
  EXPECT_EQ(formatsOf(out + "/merged pages 0001-0003 A4 (3 pg.).pdf"), "A4 A4 A4");
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(SplitTest, ThirdOfFiveJobsFailingWritesTheOtherFourAndNoReport) {
  const std::string in = testing::writePdf(dir_.File("in.pdf"), {kA4, kA3, kA4, kA3, kA4});
  const std::string out = dir_.MakeDir("out");
  // A folder stands where the third output would go, so its rename cannot succeed.
  dir_.MakeDir("out/in pages 0003-0003 A4 (1 pg.).pdf");
  for (int workers : {1, 2}) {
    SCOPED_TRACE(workers);
    Calls calls;
    auto r = SplitRanges({in}, &shop_, out, "", workers, calls.progress(), calls.timing());
    ASSERT_FALSE(r.has_value());
    // rfind with position 0 tests for a prefix. The words after the output's name come from the
    // failed rename and are left open.
    EXPECT_EQ(r.error().message.rfind("in pages 0003-0003 A4 (1 pg.).pdf: ", 0), 0u)
        << r.error().message;
    std::sort(calls.done.begin(), calls.done.end());
    // The failed job counts as done too: the progress reaches 5 of 5 although one output is
    // missing.
    EXPECT_EQ(calls.done, (std::vector<int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(std::count(calls.timed.begin(), calls.timed.end(), "split-ranges total"), 0);
    // The third name is the folder made above. An exact list also shows that the failed job left
    // no file under a temporary name.
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"in pages 0001-0001 A4 (1 pg.).pdf",
                                                      "in pages 0002-0002 A3 (1 pg.).pdf",
                                                      "in pages 0003-0003 A4 (1 pg.).pdf",
                                                      "in pages 0004-0004 A3 (1 pg.).pdf",
                                                      "in pages 0005-0005 A4 (1 pg.).pdf"}));
    EXPECT_TRUE(fs::is_directory(out + "/in pages 0003-0003 A4 (1 pg.).pdf"));
    EXPECT_EQ(formatsOf(out + "/in pages 0004-0004 A3 (1 pg.).pdf"), "A3");
  }
}

TEST_F(SplitTest, SeparatorsInNamesStayInsideTheOutputFolder) {
  config::Config cfg = shop_;
  cfg.AddRollSize = true;
  cfg.Formats[0].Name = "A/4";
  cfg.Formats[0].Roll = "../r";
  const std::string in = testing::writePdf(dir_.File("in.pdf"), {kA4, kA3});
  const std::string out = dir_.MakeDir("deep/out");
  auto r = SplitFormats({in}, &cfg, out, "../base", 1, nullptr, nullptr);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // The directory listing is in the opposite order to the report, because "3" sorts before the "_"
  // that replaced the slash.
  EXPECT_EQ(filesIn(out), (std::vector<std::string>{".._base A3 (1 pg.).pdf",
                                                    ".._base A_4 (1 pg.) roll .._r.pdf"}));
  // "/" sorts before "3": the A/4 file comes first, listed under the name written.
  EXPECT_EQ(r->Items[0].OutputFile, ".._base A_4 (1 pg.) roll .._r.pdf");
  // Cleaning applies to file names only; the report keeps the format and roll names as configured.
  EXPECT_EQ(r->Items[0].FormatName, "A/4");
  EXPECT_EQ(r->Items[0].Roll, "../r");
  // Had "../base" been taken as a path, the outputs would stand here, next to the output folder.
  EXPECT_EQ(filesIn(dir_.File("deep")), std::vector<std::string>{"out"});
}

TEST_F(SplitTest, PreparationAndPlanningFailures) {
  const std::string a = testing::writePdf(dir_.File("a.pdf"), {kA4});
  const std::string text = dir_.Write("text.pdf", "no pdf here");
  ASSERT_TRUE(pdf::testing::WritePdf(pdf::testing::Pages({}), dir_.File("empty.pdf")));
  // Its second page has no box at all.
  const std::string boxless = dir_.File("boxless.pdf");
  ASSERT_TRUE(pdf::testing::WritePdf(pdf::testing::Pages({pdf::testing::Page(kA4), pdf::testing::Node{}}),
                                     boxless));
  const std::string out = dir_.MakeDir("out");
  struct Case {
    const char* label;
    std::vector<std::string> files;
    std::string wantPrefix;
  };
  const std::string nil = ": page 2: selected page box is nil";
  // The page-box cases place the bad file last, first and alone, because the page number must be
  // translated back from the merge in the first case and is the same in the others. A prefix
  // ending in ": " leaves the rest of the message open.
  const std::vector<Case> cases = {
      {"no inputs", {}, "no input files"},
      // The merged file's page 4 is the third input's page 2: the user knows it as such.
      {"page of a later input without a box", {a, a, boxless},
       "collect page records " + base::Quote(boxless) + nil},
      {"page of the first input without a box", {boxless, a}, "collect page records " + base::Quote(boxless) + nil},
      {"page of the single input without a box", {boxless}, "collect page records " + base::Quote(boxless) + nil},
      {"second input unreadable", {a, text}, "merge input files: "},
      {"single input unreadable", {text}, "collect page records " + base::Quote(text) + ": "},
      {"no pages", {dir_.File("empty.pdf")}, "pdf " + base::Quote(dir_.File("empty.pdf")) + ": no pages found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = SplitRanges(c.files, &shop_, out, "", 1, nullptr, nullptr);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message.rfind(c.wantPrefix, 0), 0u) << r.error().message;
    // Checked after each case, since a missing page box is found only once the merge has been
    // written, and the merge must be gone by then.
    EXPECT_TRUE(temporaries().empty());
    EXPECT_TRUE(filesIn(out).empty());
  }
  // A single input is used where it stands. It must not be marked temporary, or the user's own
  // file would be treated like a merge that gets removed.
  auto prepared = prepareMergedInput({a});
  ASSERT_TRUE(prepared.has_value());
  EXPECT_EQ(prepared->path(), a);
  EXPECT_FALSE(prepared->temporary());
}

#ifndef _WIN32
TEST_F(SplitTest, InterruptionRemovesTheTemporaryMerge) {
  const std::string a = testing::writePdf(dir_.File("a.pdf"), {kA4});
  const std::string b = testing::writePdf(dir_.File("b.pdf"), {kA3});
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    // The signal has to end a process that owns a merge, so a child makes one. It inherits the
    // redirected temporary folder, which lets the parent look for leftovers.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto prepared = prepareMergedInput({a, b});
      // Status 3 tells a failed preparation from a survived signal, which gives 0. _exit runs no
      // destructors, so a child that survives the signal cannot remove the merge by unwinding.
      if (!prepared || formatsOf(prepared->path()) != "A4 A3") ::_exit(3);
      ::raise(sig);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must die of the signal itself; cleaning up and then exiting normally would hide
    // the interruption from whoever started the program.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_TRUE(temporaries().empty());
  }
}
#endif

}  // namespace
}  // namespace split_test
}  // namespace split
