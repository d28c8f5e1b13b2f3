/*
 * Runs AddBookmarksFromResult on small PDFs made in a temporary folder and reads the outline back
 * from the written file as text, one line per entry, indented by depth. The analysis is built by
 * hand from ranges, so the expected titles, page numbers and colours follow from the numbers in
 * each test. The failure and in-place tests also list the folder, to show that no partial or
 * temporary file stays behind.
 */
#include "bookmarks/attach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "pdf/test_util.h"
#include "pdf/testing/outline_json.h"
#include "pdf/testing/pdf_builder.h"

namespace bookmarks {
namespace attach_test {
namespace {

using base::testing::ReadFile;
using pdf::testing::TempDir;

// Both ends are inclusive: range(9, 15) has 15 - 9 + 1 = 7 pages. The size is 210 x 297 whatever
// the name, so a title such as "210x300" in the expected outlines comes from FormatName. With
// `std` "No" the top entry is expected in red with "!!! " in front, otherwise in blue.
inspect::RangeRecord range(int64_t start, int64_t end, std::string name, std::string std = "Yes") {
  inspect::RangeRecord r;
  r.MergedPageStart = start;
  r.MergedPageEnd = end;
  r.PageCount = end - start + 1;
  r.FormatName = std::move(name);
  r.Std = std::move(std);
  r.WidthMM = 210;
  r.HeightMM = 297;
  return r;
}

/// An analysis of `pages` pages with the given ranges.
inspect::Result analysis(int64_t pages, std::vector<inspect::RangeRecord> ranges) {
  inspect::Result r;
  // The records stay default-made, as only their number matters to these tests. With 0 the page
  // count has to come from the file.
  r.Pages.resize(static_cast<size_t>(pages));
  r.Ranges = std::move(ranges);
  return r;
}

/// Writes a PDF of `pages` A4 pages to `path`.
void writePages(const std::string& path, int pages) {
  std::vector<pdf::testing::Node> kids(static_cast<size_t>(pages),
                                       pdf::testing::Page({0, 0, 595, 842}));
  // A failed ASSERT leaves this helper only; the calling test goes on and then fails on the absent
  // file.
  ASSERT_TRUE(pdf::testing::WritePdf(pdf::testing::Pages(kids), path).has_value());
}

/// Four pages with an outline of its own: "Old" (page 2) with "Older" (page 3) beneath.
std::string pdfWithOutline() {
  // The strings are objects 1 to 9 in this order, which the references rely on: 3 to 6 are the
  // pages, 7 is the outline root, 8 is "Old" and 9 is "Older". So /Dest [4 0 R /Fit] means page 2.
  // Inserting an object in the middle would shift the later numbers.
  return pdf::testing::RawPdf({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 7 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 595 842] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Outlines /First 8 0 R /Last 8 0 R /Count 2 >>",
      "<< /Title (Old) /Parent 7 0 R /Dest [4 0 R /Fit] /First 9 0 R /Last 9 0 R /Count 1 >>",
      "<< /Title (Older) /Parent 8 0 R /Dest [5 0 R /Fit] >>",
  });
}

// Names only, without subfolders' contents. Sorted because directory_iterator gives no fixed order
// and callers compare the whole list.
std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(base::testing::FsPath(dir))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// GoogleTest makes a new fixture object for each test, so `dir` holds just the files of the
// running test.
class AddBookmarksTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(AddBookmarksTest, OutlineReadBackFromTheWrittenFile) {
  const std::string in = dir.File("merged.pdf");
  writePages(in, 16);
  const auto before = ReadFile(in);
  // The two A4 ranges are apart in the file but share a top entry: 5 + 7 = 12 pages, leading to
  // page 1, where the first of them starts. The tab in the last name must come back as a space in
  // the titles.
  inspect::Result result = analysis(16, {range(1, 5, "A4"), range(6, 8, "210x300", "No"),
                                         range(9, 15, "A4"), range(16, 16, "Формат\tА2")});
  const std::string out = dir.File("out/joined.pdf");
  std::filesystem::create_directories(base::testing::FsPath(dir.File("out")));
  ASSERT_TRUE(AddBookmarksFromResult(in, out, &result, nullptr, nullptr, nullptr, std::nullopt));

  // Top entries open, coloured; children lead to their first pages; all shown to fit.
  EXPECT_EQ(pdf::testing::ReadOutline(out),
            "A4 (12 pg.) @1 /Fit blue open\n"
            "  A4 0001-0005 @1 /Fit\n"
            "  A4 0009-0015 @9 /Fit\n"
            "!!! 210x300 (3 pg.) @6 /Fit red open\n"
            "  210x300 0006-0008 @6 /Fit\n"
            "Формат А2 (1 pg.) @16 /Fit blue open\n"
            "  Формат А2 0016-0016 @16 /Fit\n");
  EXPECT_EQ(pdf::testing::QpdfPageCount(out), 16);
  EXPECT_EQ(ReadFile(in), before) << "the input is only read";
}

TEST_F(AddBookmarksTest, NonLatinTitlesReadBackAsText) {
  const std::string in = dir.File("in.pdf");
  writePages(in, 3);
  // Cyrillic needs UTF-16; "é" and "€" fit PDFDocEncoding; CJK and an emoji need UTF-16.
  inspect::Result result =
      analysis(3, {range(1, 1, "Плакат А1"), range(2, 2, "Café €", "No"), range(3, 3, "海报 🖨")});
  const std::string out = dir.File("out.pdf");
  ASSERT_TRUE(AddBookmarksFromResult(in, out, &result, nullptr, nullptr, nullptr, std::nullopt));
  // A range of one page still gets a child of its own, with the same number at both ends.
  EXPECT_EQ(pdf::testing::ReadOutline(out),
            "Плакат А1 (1 pg.) @1 /Fit blue open\n"
            "  Плакат А1 0001-0001 @1 /Fit\n"
            "!!! Café € (1 pg.) @2 /Fit red open\n"
            "  Café € 0002-0002 @2 /Fit\n"
            "海报 🖨 (1 pg.) @3 /Fit blue open\n"
            "  海报 🖨 0003-0003 @3 /Fit\n");
}

TEST_F(AddBookmarksTest, ReplacesTheOutlineTheInputHad) {
  const std::string in = dir.Write("in.pdf", pdfWithOutline());
  // Shows first that the old outline is really there and readable; otherwise its absence from the
  // output would prove nothing.
  ASSERT_EQ(pdf::testing::ReadOutline(in), "Old @2 /Fit open\n  Older @3 /Fit\n");
  inspect::Result result = analysis(4, {range(1, 4, "A4")});
  const std::string out = dir.File("out.pdf");
  ASSERT_TRUE(AddBookmarksFromResult(in, out, &result, nullptr, nullptr, nullptr, std::nullopt));
  EXPECT_EQ(pdf::testing::ReadOutline(out),
            "A4 (4 pg.) @1 /Fit blue open\n  A4 0001-0004 @1 /Fit\n");
}

TEST_F(AddBookmarksTest, OutputThatIsTheInputReplacesItInPlace) {
  const std::string in = dir.Write("a.pdf", pdfWithOutline());
  inspect::Result result = analysis(4, {range(1, 2, "A4"), range(3, 4, "A3")});
  // The second pass, with an empty output, starts from the file the first pass rewrote. It
  // therefore also replaces an outline written by this code; adding to it would give four top
  // entries instead of two.
  for (const std::string& out : {in, std::string()}) {
    SCOPED_TRACE("output \"" + out + "\"");
    ASSERT_TRUE(AddBookmarksFromResult(in, out, &result, nullptr, nullptr, nullptr, std::nullopt));
    EXPECT_EQ(pdf::testing::ReadOutline(in),
              "A4 (2 pg.) @1 /Fit blue open\n  A4 0001-0002 @1 /Fit\n"
              "A3 (2 pg.) @3 /Fit blue open\n  A3 0003-0004 @3 /Fit\n");
    EXPECT_EQ(pdf::testing::QpdfPageCount(in), 4);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"a.pdf"}) << "no temporary file left";
  }
}

TEST_F(AddBookmarksTest, WithoutPagesInTheAnalysisTheFileIsCounted) {
  const std::string in = dir.File("in.pdf");
  writePages(in, 3);
  // The count from the file keeps what lies on its pages and drops what lies beyond.
  inspect::Result result = analysis(0, {range(1, 3, "A4"), range(4, 9, "A3")});
  const std::string out = dir.File("out.pdf");
  ASSERT_TRUE(AddBookmarksFromResult(in, out, &result, nullptr, nullptr, nullptr, std::nullopt));
  // Pages 4 to 9 lie wholly beyond the 3 counted, so A3 loses its top entry as well as its child.
  EXPECT_EQ(pdf::testing::ReadOutline(out),
            "A4 (3 pg.) @1 /Fit blue open\n  A4 0001-0003 @1 /Fit\n");
}

TEST_F(AddBookmarksTest, FailuresWriteNothingAndCallNoCallback) {
  const std::string pdf3 = dir.File("three.pdf");
  writePages(pdf3, 3);
  const std::string missing = dir.File("missing.pdf");
  const std::string notPdf = dir.Write("not.pdf", "this is no pdf");
  inspect::Result valid3 = analysis(3, {range(1, 3, "A4")});
  // Starts at page 4 of 3, so cleaning leaves no entry and the error is the one for an empty tree.
  inspect::Result beyond = analysis(3, {range(4, 6, "A4")});
  inspect::Result rangeless = analysis(3, {});
  // Has a range but no page records, which forces the file to be opened for its count before
  // anything else can fail.
  inspect::Result pageless = analysis(0, {range(1, 3, "A4")});
  // Ten pages in the analysis, three in the file: the check passes, the writer refuses.
  inspect::Result tooLong = analysis(10, {range(1, 3, "A4"), range(4, 10, "A3")});
  struct Case {
    std::string name;
    std::string input;
    const inspect::Result* result;
    // A trailing space marks an error that wraps another: the text must go on after it and `cause`
    // must be set. Without the space this is the whole message.
    std::string wantPrefix;
  };
  const std::vector<Case> cases = {
      {"no analysis", pdf3, nullptr, "nil analysis result"},
      {"no pages and no readable input", missing, &pageless, "page count for bookmark validation: "},
      {"no pages and no pdf", notPdf, &pageless, "page count for bookmark validation: "},
      {"no ranges", pdf3, &rangeless, "no valid bookmarks to add"},
      {"every range beyond the pages", pdf3, &beyond, "no valid bookmarks to add"},
      // With pages in the analysis the file is not asked for its count: the first to
      // notice the missing file is the writer.
      {"input missing", missing, &valid3, "add bookmarks: "},
      {"input not a pdf", notPdf, &valid3, "add bookmarks: "},
      {"analysis longer than the file", pdf3, &tooLong, "add bookmarks: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.File("out.pdf");
    int calls = 0;
    base::ProgressFunc progress = [&](int64_t, int64_t, std::string_view) { ++calls; };
    base::TimingFunc timing = [&](std::string_view, std::chrono::nanoseconds) { ++calls; };
    // The join's start is passed too, so a stray "bookmark total" call would also raise `calls`.
    auto r = AddBookmarksFromResult(c.input, out, c.result, nullptr, progress, timing,
                                    std::chrono::steady_clock::now());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message.substr(0, c.wantPrefix.size()), c.wantPrefix) << r.error().message;
    if (c.wantPrefix.back() == ' ') {
      EXPECT_GT(r.error().message.size(), c.wantPrefix.size()) << "the cause follows";
      EXPECT_NE(r.error().cause, nullptr);
    } else {
      EXPECT_EQ(r.error().message, c.wantPrefix);
    }
    EXPECT_EQ(calls, 0);
    // The exact list covers several things at once: no out.pdf, no leftover temporary file, and no
    // missing.pdf created by the attempt to read it.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"not.pdf", "three.pdf"}));
  }
}

TEST_F(AddBookmarksTest, ProgressAndTimingAfterTheFileIsWritten) {
  const std::string in = dir.File("in.pdf");
  writePages(in, 2);
  inspect::Result result = analysis(2, {range(1, 2, "A4")});
  const std::string out = dir.File("jobs/merged.pdf");
  std::filesystem::create_directories(base::testing::FsPath(dir.File("jobs")));
  for (bool withStart : {true, false}) {
    SCOPED_TRACE(withStart ? "with the join's start" : "without it");
    std::vector<std::string> lines;
    // Whether the file exists is looked up inside the callback, so " written" shows that the
    // target was already in place when progress was reported.
    base::ProgressFunc progress = [&](int64_t done, int64_t total, std::string_view label) {
      lines.push_back("progress " + std::to_string(done) + "/" + std::to_string(total) + " " +
                      std::string(label) + (std::filesystem::exists(out) ? " written" : ""));
    };
    base::TimingFunc timing = [&](std::string_view label, std::chrono::nanoseconds d) {
      // Durations differ from run to run, so just a negative one leaves a mark in the line.
      lines.push_back("time " + std::string(label) + (d.count() >= 0 ? "" : " negative"));
    };
    // Without this the second pass would find the first pass's file, and " written" would hold
    // even if progress came too early.
    std::filesystem::remove(out);
    std::optional<std::chrono::steady_clock::time_point> start;
    if (withStart) start = std::chrono::steady_clock::now();
    ASSERT_TRUE(AddBookmarksFromResult(in, out, &result, nullptr, progress, timing, start));
    // The order of the lines is part of the check. The label is the file name alone:
    // "jobs/merged.pdf" gives "merged.pdf".
    std::vector<std::string> want = {"progress 1/1 merged.pdf written", "time merged.pdf"};
    if (withStart) want.push_back("time bookmark total");
    EXPECT_EQ(lines, want);
  }
}

}  // namespace
}  // namespace attach_test
}  // namespace bookmarks
