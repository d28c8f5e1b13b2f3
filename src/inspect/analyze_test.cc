/*
 * Runs Analyze on small PDF files written to a temporary directory and checks what comes back:
 * page numbers, ranges, summary, progress calls and error texts. Each test builds its files
 * through the fixture, calls Analyze with a shop configuration or with none, then compares the
 * result or the exact message. Lambdas passed as progress record calls, count them or throw, which
 * shows when Analyze reports and how it treats exceptions. On Linux, inotify watches reveal
 * whether an input was opened during a run, which the result alone can't tell.
 */
#include "inspect/analyze.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#ifdef __linux__
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include "base/path.h"
#include "base/testing/system_error.h"
#include "base/testing/temp_dir.h"
#include "pdf/testing/pdf_builder.h"

namespace inspect {
namespace analyze_test {
namespace {

using pdf::testing::Node;
using pdf::testing::Page;
using pdf::testing::Pages;

// The one format is A4, with H the longer side as measureBox orders it, so a larger page has no
// configured format and gets a name made from its size. DetectColor is left alone here; a test
// that needs colours sets it on its own copy.
config::Config shop() {
  config::Config c;
  c.InAcc = 6;
  c.UseSizeBox = "Crop";
  c.CPriceBase = 1.5;
  c.BWPriceBase = 0.5;
  config::Format a4;
  a4.Name = "A4";
  a4.H = 297;
  a4.W = 210;
  a4.BWPrice = 0.05;
  c.Formats = {a4};
  return c;
}

// Corners in PDF points, 72 to the inch: 595 x 842 comes to about 209.9 x 297.0 mm, and 842 x 1191
// to about 297.0 x 420.2 mm. The second therefore shows up as "297x420" in the results.
const pdf::Rect kA4{0, 0, 595, 842};
const pdf::Rect kA3{0, 0, 842, 1191};

class AnalyzeTest : public ::testing::Test {
 protected:
  // Returns the path even when writing fails: the failure is recorded with EXPECT, because ASSERT
  // can't be used in a function that returns a value. An empty `pages` gives a document without
  // pages.
  std::string write(const std::string& name, std::vector<Node> pages) {
    std::string path = dir_.File(name);
    base::Result<void> r = pdf::testing::WritePdf(Pages(std::move(pages)), path);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
    return path;
  }

  // GoogleTest builds a new fixture for each test, so file names can repeat between tests without
  // clashing.
  base::testing::TempDir dir_;
};

struct Call {
  int64_t done, total;
  std::string label;
  bool operator==(const Call&) const = default;
};

// Lets GoogleTest print readable calls when two lists differ; it must stay in the namespace of
// Call to be found by argument lookup.
std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << "(" << c.done << ", " << c.total << ", " << c.label << ")";
}

TEST_F(AnalyzeTest, NumbersPagesAcrossFilesAndReportsProgressAfterReading) {
  std::string first = write("first.pdf", {Page(kA4), Page(kA4), Page(kA3)});
  std::string second = write("second.pdf", {Page(kA3), Page(kA4)});
  config::Config cfg = shop();

  std::vector<Call> calls;
  base::Result<inspect::Result> got =
      Analyze({first, second}, &cfg, [&](int64_t done, int64_t total, std::string_view label) {
        // The label is copied because a string_view need not stay valid once the callback returns.
        calls.push_back({done, total, std::string(label)});
      });
  ASSERT_TRUE(got.has_value()) << got.error().message;

  struct Want {
    std::string file;
    int64_t sourcePage, mergedPage;
    std::string format;
  };
  // SourcePage restarts at 1 in the second file while MergedPage runs on: page 1 of second.pdf is
  // merged page 4.
  const Want want[] = {
      {"first.pdf", 1, 1, "A4"},      {"first.pdf", 2, 2, "A4"},
      {"first.pdf", 3, 3, "297x420"}, {"second.pdf", 1, 4, "297x420"},
      {"second.pdf", 2, 5, "A4"},
  };
  ASSERT_EQ(got->Pages.size(), std::size(want));
  for (std::size_t i = 0; i < got->Pages.size(); ++i) {
    SCOPED_TRACE("merged page " + std::to_string(i + 1));
    const PageRecord& p = got->Pages[i];
    EXPECT_EQ(p.SourceFile, want[i].file);
    EXPECT_EQ(p.SourcePage, want[i].sourcePage);
    EXPECT_EQ(p.MergedPage, want[i].mergedPage);
    EXPECT_EQ(p.FormatName, want[i].format);
  }
  EXPECT_EQ(calls, (std::vector<Call>{{1, 5, "first.pdf"},
                                      {2, 5, "first.pdf"},
                                      {3, 5, "first.pdf"},
                                      {4, 5, "second.pdf"},
                                      {5, 5, "second.pdf"}}));

  // Ranges and summary are built from the numbered pages.
  ASSERT_EQ(got->Ranges.size(), 3u);
  // The formats run A4, A4, 297x420, 297x420, A4, which makes ranges 1-2, 3-4 and 5-5. The middle
  // one joins the last page of one file to the first of the next, so a file boundary does not
  // split a range.
  EXPECT_EQ(std::tie(got->Ranges[1].MergedPageStart, got->Ranges[1].MergedPageEnd),
            std::make_tuple(int64_t{3}, int64_t{4}));
  EXPECT_EQ(got->Summary.TotalPages, 5);
  ASSERT_EQ(got->Summary.Items.size(), 2u);
  EXPECT_EQ(got->Summary.Items[0].FormatName, "A4");
  // Two A4 pages from the first file and one from the second, though they lie in separate ranges.
  EXPECT_EQ(got->Summary.Items[0].PageCount, 3);
  // Whole milliseconds can be 0 for such a quick run, so only a negative value is ruled out.
  EXPECT_GE(got->DurationMS, 0);
}

TEST_F(AnalyzeTest, ProgressIsCalledOnlyAfterEveryFileWasRead) {
  // The readable file comes first: if progress were reported file by file, its page would be
  // counted before the missing file fails.
  std::string first = write("first.pdf", {Page(kA4)});
  std::string missing = dir_.File("missing.pdf");
  int calls = 0;
  base::Result<inspect::Result> got =
      Analyze({first, missing}, nullptr, [&](int64_t, int64_t, std::string_view) { ++calls; });
  EXPECT_FALSE(got.has_value());
  EXPECT_EQ(calls, 0);
}

#ifdef __linux__
// Whether `path` is opened while `run` runs (by anyone), seen through inotify.
template <class F>
bool openedDuring(const std::string& path, F run) {
  // Non-blocking, so that the read after `run` returns at once when there is no event instead of
  // hanging the test.
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "inotify_init1 failed";
    // `run` still has to happen, since callers read the result it stores.
    run();
    return false;
  }
  EXPECT_GE(inotify_add_watch(fd, path.c_str(), IN_OPEN), 0) << path;
  run();
  char buf[4096];
  bool opened = read(fd, buf, sizeof buf) > 0;
  close(fd);
  return opened;
}
#endif

#ifdef __linux__
// How many times `path` is opened while `run` runs (by anyone), seen through inotify.
template <class F>
int opensDuring(const std::string& path, F run) {
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) {
    ADD_FAILURE() << "inotify_init1 failed";
    run();
    // No count can equal -1, so the caller's comparison fails too.
    return -1;
  }
  EXPECT_GE(inotify_add_watch(fd, path.c_str(), IN_OPEN), 0) << path;
  run();
  int opens = 0;
  // The buffer is read through inotify_event pointers, so it needs that type's alignment.
  alignas(inotify_event) char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
      if ((e->mask & IN_OPEN) != 0) ++opens;
      // Records vary in length: `len` bytes of name follow the fixed part, and skipping only the
      // struct would land inside a name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  close(fd);
  return opens;
}

// With colours and progress, every file is measured before any is judged; the files stay
// open in between, so each is read once, and a long job still judges every page.
TEST_F(AnalyzeTest, ColoursWithProgressReadEachFileOnce) {
  // Colours alone would let Analyze read several files at once; passing progress as well selects
  // the path where measuring and judging are separate.
  config::Config cfg = shop();
  cfg.DetectColor = true;
  std::vector<std::string> files;
  for (int i = 0; i < 20; ++i) files.push_back(write("f" + std::to_string(i) + ".pdf", {Page(kA4), Page(kA3)}));
  int64_t calls = 0;
  auto progress = [&](int64_t, int64_t, std::string_view) { ++calls; };

  std::optional<base::Result<inspect::Result>> got;
  const std::vector<std::string> two = {files[0], files[1]};
  EXPECT_EQ(opensDuring(files[1], [&] { got.emplace(Analyze(two, &cfg, progress)); }), 1);
  ASSERT_TRUE(got->has_value()) << got->error().message;
  // Two files of two pages each; the long run below gives 20 x 2 = 40.
  EXPECT_EQ(calls, 4);

  calls = 0;
  got.emplace(Analyze(files, &cfg, progress));
  ASSERT_TRUE(got->has_value()) << got->error().message;
  EXPECT_EQ(calls, 40);
  ASSERT_EQ((*got)->Pages.size(), 40u);
  // "No" proves that a verdict arrived: an unjudged record keeps Color empty, and a page without a
  // verdict counts as colour.
  for (const PageRecord& p : (*got)->Pages) EXPECT_EQ(p.Color, "No") << p.SourceFile << " " << p.SourcePage;
}
#endif

TEST_F(AnalyzeTest, StopsAtTheFirstFileThatCannotBeOpened) {
  std::string first = write("first.pdf", {Page(kA4)});
  std::string missing = dir_.File("missing.pdf");
  // Must exist before the run, because a watch can only be placed on an existing file.
  std::string third = write("third.pdf", {Page(kA4)});

  std::optional<base::Result<inspect::Result>> got;
  // Without a configuration no colours are judged, so files are read one after another and the
  // third has no reason to be opened early.
  auto run = [&] { got.emplace(Analyze({first, missing, third}, nullptr)); };
#ifdef __linux__
  EXPECT_FALSE(openedDuring(third, run)) << "the third file was opened";
#else
  run();
#endif
  ASSERT_TRUE(got.has_value());
  ASSERT_FALSE(got->has_value());
  // The prefixes show the layers: Analyze adds "collect pages", CollectPageRecordsFile adds "open
  // pdf", and the system's reason ends the message.
  EXPECT_TRUE(base::testing::IsSystemError(
      got->error().message,
      "collect pages \"" + missing + "\": open pdf \"" + missing + "\"",
      "no such file or directory"));
}

TEST_F(AnalyzeTest, DamagedFileIsAnErrorAndNothingReachesTheTerminal) {
  // Reading it makes the library warn (damaged file, reconstructing) before it gives up.
  std::string damaged =
      dir_.Write("damaged.pdf", "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R\n");
  std::string good = write("good.pdf", {Page(kA4)});

  ::testing::internal::CaptureStderr();
  base::Result<inspect::Result> got = Analyze({good, damaged}, nullptr);
  // Ends the capture before any assertion can leave the test, so later output reaches the terminal
  // again.
  std::string stderrText = ::testing::internal::GetCapturedStderr();

  ASSERT_FALSE(got.has_value());
  // "boxes" rather than "open pdf": the file opens, and reading its page boxes is what fails. The
  // rest is the library's wording, so only its presence is checked.
  std::string prefix =
      "collect pages \"" + damaged + "\": boxes \"" + damaged + "\": ";
  EXPECT_EQ(got.error().message.substr(0, prefix.size()), prefix) << got.error().message;
  EXPECT_GT(got.error().message.size(), prefix.size());
  EXPECT_EQ(stderrText, "");
}

// CollectPageRecordsFile returns an empty list here without an error; Analyze turns that into the
// failure.
TEST_F(AnalyzeTest, FileWithoutPagesIsAnError) {
  std::string empty = write("empty.pdf", {});
  base::Result<inspect::Result> got = Analyze({empty}, nullptr);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "pdf \"" + empty + "\": no pages found");
}

#ifdef _WIN32
TEST_F(AnalyzeTest, LabelAndQuotingOfAWindowsPath) {
  // A path as Windows writes it, drive letter and backslashes: the label is its last
  // element, and its quoted form shows every backslash doubled.
  const std::string root = base::ToPlatformSeparators(dir_.path());
  dir_.MakeDir("scans");
  std::string path = root + "\\scans\\a.pdf";
  ASSERT_TRUE(pdf::testing::WritePdf(Pages({Page(kA4)}), path).has_value());
  base::Result<inspect::Result> got = Analyze({path}, nullptr);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  ASSERT_EQ(got->Pages.size(), 1u);
  EXPECT_EQ(got->Pages[0].SourceFile, "a.pdf");

  std::string missing = root + "\\scans\\b.pdf";
  got = Analyze({missing}, nullptr);
  ASSERT_FALSE(got.has_value());
  std::string quoted = "\"";
  // Builds the expected quoting by hand, so the test does not depend on the function that produced
  // the message.
  for (char c : missing) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
  quoted += "\"";
  EXPECT_EQ(quoted.find('/'), std::string::npos) << quoted;
  EXPECT_TRUE(base::testing::IsSystemError(got.error().message,
                                           "collect pages " + quoted + ": open pdf " + quoted,
                                           "no such file or directory"));
}
#else
TEST_F(AnalyzeTest, LabelAndQuotingOfAWindowsStylePath) {
  // On this system a backslash is part of the file name; the label still ends after it.
  std::string path = write("C:\\scans\\a.pdf", {Page(kA4)});
  base::Result<inspect::Result> got = Analyze({path}, nullptr);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  ASSERT_EQ(got->Pages.size(), 1u);
  EXPECT_EQ(got->Pages[0].SourceFile, "a.pdf");

  std::string missing = dir_.path() + "/C:\\scans\\b.pdf";
  got = Analyze({missing}, nullptr);
  ASSERT_FALSE(got.has_value());
  // Four backslashes in the literal are two in the string, the quoted form of the single one in
  // the name.
  std::string quoted = "\"" + dir_.path() + "/C:\\\\scans\\\\b.pdf\"";
  EXPECT_EQ(got.error().message,
            "collect pages " + quoted + ": open pdf " + quoted + ": no such file or directory");
}
#endif

// The progress callback is the handiest place to throw from inside Analyze. The file needs a page,
// or the callback would never run. A thrown int has no what(), hence "unknown error".
TEST_F(AnalyzeTest, AnExceptionBecomesAnError) {
  std::string path = write("a.pdf", {Page(kA4)});
  struct Case {
    std::string name;
    base::ProgressFunc progress;
    std::string want;
  };
  const Case cases[] = {
      {"std::exception",
       [](int64_t, int64_t, std::string_view) { throw std::runtime_error("stream ended"); },
       "qpdf panic: stream ended"},
      {"bad_alloc", [](int64_t, int64_t, std::string_view) { throw std::bad_alloc(); },
       "qpdf panic: std::bad_alloc"},
      {"anything else", [](int64_t, int64_t, std::string_view) { throw 42; },
       "qpdf panic: unknown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<inspect::Result> got = Analyze({path}, nullptr, c.progress);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message, c.want);
  }
}

// An empty list of files succeeds with an empty result, unlike a file that has no pages.
TEST_F(AnalyzeTest, NoFilesNoPages) {
  base::Result<inspect::Result> got = Analyze({}, nullptr);
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->Pages.empty());
  EXPECT_TRUE(got->Ranges.empty());
  EXPECT_EQ(got->Summary.TotalPages, 0);
  EXPECT_TRUE(got->Summary.Items.empty());
}

}  // namespace
}  // namespace analyze_test
}  // namespace inspect
