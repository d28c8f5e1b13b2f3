/*
 * Runs split jobs on small PDFs written into a temporary folder and checks what lands on disk:
 * page formats, page boxes, raw bytes, page counts, or the error text and the absence of a file.
 * Jobs go through runSingleJobFromContext with a source opened beforehand, and several are
 * repeated through runSingleJob, which starts from the path alone, so that both routes are held to
 * the same results. The job helper builds the plan entry that the planner would otherwise supply.
 */
#include "split/job.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/documents.h"
#include "pdf/page_boxes.h"
#include "pdf/test_util.h"
#include "split/copy_file.h"
#include "split/test_pdfs.h"

namespace split {
namespace job_test {
namespace {

using testing::formatsOf;
using testing::kA3;
using testing::kA4;
using testing::k100x150;
using testing::TempDir;

// Builds a job with a single selection. `copy` sets the mode and the selection's copy flag
// together, so the two cannot disagree; the copy tests pass an empty page list with it.
SplitJob job(const std::string& source, std::vector<int64_t> pages, const std::string& output,
             bool copy = false) {
  SplitJob j;
  j.OutputPath = output;
  j.Mode = copy ? "copy" : "range";
  j.SourceSelections = {SourceSelection{source, std::move(pages), copy}};
  return j;
}

// googletest builds a fresh fixture for each test, so every test gets its own folder and source,
// and files left by one cannot satisfy the checks of another.
class JobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Page 3 is the one A3 page and page 4 the one 100x150 page, so a result's list of formats
    // shows which pages were taken and in what order. Pages 1, 2 and 5 are all A4 and cannot be
    // told apart this way.
    source_ = testing::writePdf(dir_.File("src.pdf"), {kA4, kA4, kA3, k100x150, kA4});
  }
  TempDir dir_;
  std::string source_;
};

TEST_F(JobTest, OutputsHoldTheSelectedPagesInOrder) {
  auto ctx = openSourceContext(source_);
  ASSERT_TRUE(ctx.has_value()) << ctx.error().message;
  struct Case {
    std::vector<int64_t> pages;
    const char* want;
  };
  // The second case folds the adjacent repeat of page 2 into one page. The third drops 0 and -1
  // but keeps the given order, so 4, 3, 1 come out unsorted as 100x150, A3, A4.
  const std::vector<Case> cases = {
      {{1, 2}, "A4 A4"},
      {{2, 2, 3}, "A4 A3"},
      {{4, 3, 0, -1, 1}, "100x150 A3 A4"},
      {{5}, "A4"},
      {{1, 2, 3, 4, 5}, "A4 A4 A3 100x150 A4"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A new name for each case keeps a file written by an earlier one from passing for this
    // result.
    const std::string out = dir_.File("out" + std::to_string(++n) + ".pdf");
    SCOPED_TRACE(c.want);
    // The same opened source serves every job, from the context and from the file.
    auto fromContext = runSingleJobFromContext(&*ctx, job(source_, c.pages, out));
    ASSERT_TRUE(fromContext.has_value()) << fromContext.error().message;
    EXPECT_EQ(formatsOf(out), c.want);
    // The structural check depends on a tool that may not be installed; without it the comparison
    // of formats still stands.
    if (testing::canCheckWithQpdf()) {
      EXPECT_EQ(testing::qpdfCheck(out), "");
    }
  }
  const std::string collected = dir_.File("collected.pdf");
  auto fromFile = runSingleJob(job(source_, {3, 4, 5}, collected));
  ASSERT_TRUE(fromFile.has_value()) << fromFile.error().message;
  EXPECT_EQ(formatsOf(collected), "A3 100x150 A4");
}

TEST_F(JobTest, InheritedBoxesAreKept) {
  // A /Pages node gives its kids an A3 media box and a 90 degree rotation.
  pdf::testing::Node inner = pdf::testing::Pages({pdf::testing::Node{}, pdf::testing::Node{}});
  // The boxes sit on the parent node, so an extracted page keeps them only if extraction looks up
  // the tree; copying the page's own entries alone would lose both size and rotation.
  inner.MediaBox = kA3;
  inner.Rotate = 90;
  inner.Kids[1].CropBox = pdf::Rect{0, 0, 595, 842};
  const std::string path = dir_.File("inherited.pdf");
  ASSERT_TRUE(pdf::testing::WritePdf(pdf::testing::Pages({pdf::testing::Page(kA4), inner}), path));
  auto ctx = openSourceContext(path);
  ASSERT_TRUE(ctx.has_value()) << ctx.error().message;
  const std::string out = dir_.File("out.pdf");
  // Page 1 is the plain A4 leaf, so pages 2 and 3 are the two kids of `inner`.
  ASSERT_TRUE(runSingleJobFromContext(&*ctx, job(path, {2, 3}, out)).has_value());
  EXPECT_EQ(formatsOf(out), "A3 A4");  // the second page is measured on its own crop box
  auto input = pdf::OpenInput(out);
  ASSERT_TRUE(input.has_value()) << input.error().message;
  auto boxes = pdf::ReadPageBoundaries(*input);
  ASSERT_TRUE(boxes.has_value()) << boxes.error().message;
  // This must stop the test on a wrong count, because the lines below index both entries directly.
  ASSERT_EQ(boxes->size(), 2u);
  for (const pdf::PageBoundaries& b : *boxes) {
    EXPECT_EQ(b.Rotate, 90);
    ASSERT_TRUE(b.MediaBox.has_value());
    EXPECT_EQ(b.MediaBox->x2, kA3.x2);
    EXPECT_EQ(b.MediaBox->y2, kA3.y2);
  }
  // The first page has no crop box of its own. Leaving it out and writing one as wide as the media
  // box are both accepted; a crop box of another width fails.
  EXPECT_FALSE((*boxes)[0].CropBox.has_value() && (*boxes)[0].CropBox->x2 != kA3.x2);
  ASSERT_TRUE((*boxes)[1].CropBox.has_value());
  EXPECT_EQ((*boxes)[1].CropBox->x2, 595);
}

TEST_F(JobTest, CopyIsByteForByteAndReplacesALongerFile) {
  auto ctx = openSourceContext(source_);
  ASSERT_TRUE(ctx.has_value());
  // The output already exists with 100000 bytes. A copy that wrote over it without dropping the
  // old content would leave a tail of x characters and fail the byte comparison.
  const std::string out = dir_.Write("copy.pdf", std::string(100000, 'x'));
  ASSERT_TRUE(runSingleJobFromContext(&*ctx, job(source_, {}, out, true)).has_value());
  EXPECT_EQ(base::testing::ReadFile(out), base::testing::ReadFile(source_));
  const std::string viaFallback = dir_.File("fallback.pdf");
  ASSERT_TRUE(runSingleJob(job(source_, {}, viaFallback, true)).has_value());
  EXPECT_EQ(base::testing::ReadFile(viaFallback), base::testing::ReadFile(source_));
  const std::string empty = dir_.Write("empty.bin", "");
  // `out` holds the copied PDF at this point, so an empty source has to leave it with no bytes at
  // all.
  ASSERT_TRUE(copyFile(empty, out).has_value());
  EXPECT_EQ(base::testing::ReadFile(out), "");
}

// A file whose page tree other readers read to other pages than the page list is not
// copied byte for byte: the output holds exactly the pages the plan counted, with a tree
// every reader reads alike.
TEST_F(JobTest, CopyOfADamagedTreeHoldsThePagesThePlanCounted) {
  // The object texts are numbered in the order given: catalog 1, page tree node 2, page 3. That is
  // why the page names 2 0 R as its parent and the trees list 3 0 R.
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>";
  struct Case {
    const char* name;
    std::string pdf;
    int64_t pages;
  };
  // `pages` is the count the page list arrives at, not the one the tree claims: a /Count of 3 over
  // one kid gives 1, a kid listed twice gives 2, and a loop back to the top adds nothing.
  const Case cases[] = {
      {"/Count 3 over one page",
       pdf::testing::RawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [3 0 R] /Count 3 >>", page}),
       1},
      {"a page listed twice",
       pdf::testing::RawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>", page}),
       2},
      {"a loop back to the top",
       pdf::testing::RawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 >>", page}),
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir_.Write("damaged.pdf", c.pdf);
    // A failed count becomes -1, which no case expects, so an error cannot pass for a page count.
    ASSERT_EQ(pdf::PageCountOfFile(in).value_or(-1), c.pages);
    auto plain = pdf::WholeFileCopyKeepsPages(in);
    ASSERT_TRUE(plain.has_value()) << plain.error().message;
    // The case is worth running only if the tree is judged unfit for a plain copy; otherwise the
    // jobs below would copy bytes and never write the pages anew.
    EXPECT_FALSE(*plain);
    auto ctx = openSourceContext(in);
    ASSERT_TRUE(ctx.has_value()) << ctx.error().message;
    const std::string shared = dir_.File("shared.pdf");
    const std::string fallback = dir_.File("fallback.pdf");
    ASSERT_TRUE(runSingleJobFromContext(&*ctx, job(in, {}, shared, true)).has_value());
    ASSERT_TRUE(runSingleJob(job(in, {}, fallback, true)).has_value());
    // Each output must pass the very check its input failed, besides keeping the page count.
    for (const std::string& out : {shared, fallback}) {
      EXPECT_EQ(pdf::PageCountOfFile(out).value_or(-1), c.pages) << out;
      EXPECT_EQ(pdf::WholeFileCopyKeepsPages(out).value_or(false), true) << out;
    }
  }
  // The sound source must still qualify for a plain copy, which shows that the check does not turn
  // down every file.
  EXPECT_EQ(pdf::WholeFileCopyKeepsPages(source_).value_or(false), true);
}

TEST_F(JobTest, FailuresNameTheOutputFile) {
  auto ctx = openSourceContext(source_);
  ASSERT_TRUE(ctx.has_value());
  const std::string out = dir_.File("x.pdf");
  SplitJob twoSources = job(source_, {1}, out);
  // Passing a reference to the vector's own element is allowed here: push_back has to cope with it
  // even when it reallocates.
  twoSources.SourceSelections.push_back(twoSources.SourceSelections.front());
  SplitJob noSource = job(source_, {1}, out);
  noSource.SourceSelections.clear();
  // A context that exists but has no opened document must be refused just like a null pointer.
  sourceContext empty;
  struct Case {
    const char* label;
    sourceContext* src;
    SplitJob job;
    std::string want;
  };
  // Every message carries the bare name x.pdf, not the folder. The "//src.pdf" case reaches the
  // same file on disk, yet is refused because the paths are compared as text.
  const std::vector<Case> cases = {
      {"no context", nullptr, job(source_, {1}, out), "nil source context for x.pdf"},
      {"context without a document", &empty, job(source_, {1}, out), "nil source context for x.pdf"},
      {"two selections", &*ctx, twoSources, "expected exactly one merged source for x.pdf"},
      {"no selection", &*ctx, noSource, "expected exactly one merged source for x.pdf"},
      {"another source", &*ctx, job(dir_.File("other.pdf"), {1}, out), "source context mismatch for x.pdf"},
      {"same file, other spelling", &*ctx, job(dir_.path() + "//src.pdf", {1}, out),
       "source context mismatch for x.pdf"},
      {"no page above 0", &*ctx, job(source_, {0, -1}, out), "no selected pages for x.pdf"},
      {"no pages at all", &*ctx, job(source_, {}, out), "no selected pages for x.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = runSingleJobFromContext(c.src, c.job);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.want);
  }
  // All cases aim at the same `out`, so one look after the loop covers them all.
  EXPECT_FALSE(base::testing::ReadFile(out).has_value()) << "a failed job left a file";
  auto fallback = runSingleJob(twoSources);
  ASSERT_FALSE(fallback.has_value());
  EXPECT_EQ(fallback.error().message, "expected exactly one merged source for x.pdf");
  // A page beyond the end fails in the library and leaves nothing under the final name.
  EXPECT_FALSE(runSingleJobFromContext(&*ctx, job(source_, {4, 9}, out)).has_value());
  EXPECT_FALSE(base::testing::ReadFile(out).has_value());
}

TEST_F(JobTest, SourcesThatCannotBeOpened) {
  // This file exists and can be read but is no PDF, so it fails at a later stage than the missing
  // one below.
  const std::string text = dir_.Write("text.pdf", "not a pdf");
  EXPECT_FALSE(openSourceContext(text).has_value());
  EXPECT_FALSE(openSourceContext(dir_.File("missing.pdf")).has_value());
  auto copy = copyFile(dir_.File("missing.pdf"), dir_.File("c.pdf"));
  ASSERT_FALSE(copy.has_value());
  // rfind with position 0 tests for a prefix. What follows the colon is the system's own wording,
  // which differs between platforms.
  EXPECT_EQ(copy.error().message.rfind("open " + dir_.File("missing.pdf") + ": ", 0), 0u)
      << copy.error().message;
  EXPECT_FALSE(base::testing::ReadFile(dir_.File("c.pdf")).has_value());
}

}  // namespace
}  // namespace job_test
}  // namespace split
