/*
 * Checks the PDF builder by searching its raw output for expected text. This works because page
 * content is written uncompressed and the library writes dictionary keys in sorted order, so
 * neighbouring keys can be matched as one string. The cases cover reproducible bytes, boxes and
 * their number format, indirect boxes, inheritable values with page counts, text escaping, and
 * writing to disk.
 */
#include "pdf/testing/pdf_builder.h"

#include <regex>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/system_error.h"
#include "pdf/page_boxes.h"
#include "pdf/test_util.h"

namespace pdf::testing {
namespace pdf_builder_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(PdfBuilderTest, SameTreeGivesSameBytes) {
  Node page = Page(Rect{0, 0, 595.28, 841.89});
  page.Text = "A4 page";
  // The nested /Pages node brings the recursive path into the comparison too.
  Node root = Pages({page, Pages({Page(Rect{0, 0, 100, 100})})});
  std::string first = BuildPdf(root);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(BuildPdf(root), first);
  EXPECT_THAT(first, Not(HasSubstr("/CreationDate")));

  // A copy that differs by one character must give other bytes, which shows that the comparison
  // above depends on the input.
  Node other = root;
  other.Kids[0].Text = "A4 page!";
  EXPECT_NE(BuildPdf(other), first);
}

TEST(PdfBuilderTest, BoxesAreWrittenExactlyAsGiven) {
  struct Case {
    const char* name;
    Node page;
    const char* written;
  };
  Node crop = Page(Rect{0, 0, 10, 10});
  crop.CropBox = Rect{1.5, 2.25, 8, 9.125};
  Node negative = Page(Rect{-5, -0.5, 5, 0.5});
  // 1e-7 would print with an exponent in the usual shortest form, which PDF does not allow.
  Node tiny = Page(Rect{0, 0, 0.1, 1e-7});
  const Case cases[] = {
      {"corners not reordered", Page(Rect{595, 842, 0, 0}), "/MediaBox [ 595 842 0 0 ]"},
      {"fractions kept", crop, "/CropBox [ 1.5 2.25 8 9.125 ]"},
      {"negative numbers", negative, "/MediaBox [ -5 -0.5 5 0.5 ]"},
      {"no exponent for small numbers", tiny, "/MediaBox [ 0 0 0.1 0.0000001 ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(BuildPdf(Pages({c.page})), HasSubstr(c.written));
  }
}

TEST(PdfBuilderTest, IndirectBoxesAreReferencesToIndirectNumbers) {
  Node page = Page(Rect{0, 0, 595, 842});
  page.IndirectBoxes = true;
  std::string pdf = BuildPdf(Pages({page}));
  EXPECT_THAT(pdf, Not(HasSubstr("/MediaBox [")));
  // std::regex rather than gtest's, whose Windows flavour has no bracket expressions.
  EXPECT_TRUE(std::regex_search(pdf, std::regex("/MediaBox [0-9]+ 0 R")));
  // Matches an object that is itself an array of four references, so the numbers are indirect as
  // well as the array.
  EXPECT_TRUE(std::regex_search(
      pdf, std::regex("obj\n\\[ [0-9]+ 0 R [0-9]+ 0 R [0-9]+ 0 R [0-9]+ 0 R \\]")));
}

TEST(PdfBuilderTest, PagesNodesCarryInheritableValuesAndCounts) {
  // Pages without any box of their own, so that the values can come only from the nodes above
  // them.
  Node middle = Pages({Node{}, Node{}});
  middle.CropBox = Rect{1, 2, 3, 4};
  middle.Rotate = 90;
  Node root = Pages({middle, Node{}});
  root.MediaBox = Rect{0, 0, 10, 20};
  std::string pdf = BuildPdf(root);
  // The root counts the two pages under `middle` and its own one: 2 + 1 = 3.
  EXPECT_THAT(pdf, HasSubstr("/Count 3 /Kids"));
  EXPECT_THAT(pdf, HasSubstr("/Count 2 /CropBox [ 1 2 3 4 ] /Kids"));
  EXPECT_THAT(pdf, HasSubstr("/MediaBox [ 0 0 10 20 ] /Type /Pages"));
  EXPECT_THAT(pdf, HasSubstr("/Rotate 90 /Type /Pages"));
}

TEST(PdfBuilderTest, TextIsDrawnWithAStandardFontAndEscaped) {
  Node page = Page(Rect{0, 0, 595, 842});
  page.Text = "Plan (rev 2) \\ final";
  std::string pdf = BuildPdf(Pages({page}));
  EXPECT_THAT(pdf, HasSubstr("(Plan \\(rev 2\\) \\\\ final) Tj"));
  EXPECT_THAT(pdf, HasSubstr("/BaseFont /Helvetica"));
}

TEST(PdfBuilderTest, WritePdfWritesTheBuiltBytesOrReportsWhyNot) {
  TempDir dir;
  Node root = Pages({Page(Rect{0, 0, 100, 200})});
  std::string path = dir.File("out.pdf");
  auto written = WritePdf(root, path);
  ASSERT_TRUE(written.has_value()) << written.error().message;
  // Building again for the comparison relies on equal input giving equal bytes.
  EXPECT_EQ(base::testing::ReadFile(path), BuildPdf(root));

  // The parent folder does not exist, so opening the file fails and the system's reason must reach
  // the caller.
  auto failed = WritePdf(root, dir.File("no-such-folder/out.pdf"));
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(base::testing::IsSystemError(failed.error().message, "", "no such file or directory"));
}

}  // namespace
}  // namespace pdf_builder_test
}  // namespace pdf::testing
