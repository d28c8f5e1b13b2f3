#include "pdf/copy_depth.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include "pdf/test_util.h"
#include "pdf/testing/hostile_pdf.h"

namespace pdf {
namespace copy_depth_test {
namespace {

// The library reads `bytes` in place: they must outlive `pdf`.
std::vector<QPDFObjectHandle> pagesOf(QPDF& pdf, const std::string& bytes) {
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("test.pdf", bytes.data(), bytes.size());
  return pdf.getAllPages();
}

// The depth the gauge counts is the depth of the library's copy: page, its resources, the
// /Properties or /XObject dictionary, then the chain. A gauge that undercounts lets a
// deep chain reach the library's recursion.
TEST(CopyDepthGaugeTest, CountsEveryLevelOfAChain) {
  struct Case {
    const char* name;
    std::string pdf;
    int64_t want;
  };
  const std::vector<Case> cases = {
      {"one dictionary", testing::DeepDictionariesPdf(1), 4},
      {"1000 dictionaries", testing::DeepDictionariesPdf(1000), 1003},
      // A form is its stream, the stream's dictionary, /Resources and /XObject; the last
      // one ends in its /BBox and a number.
      {"one form", testing::DeepFormsPdf(1), 7},
      {"1000 forms", testing::DeepFormsPdf(1000), 4 * 999 + 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPDF pdf;
    auto pages = pagesOf(pdf, c.pdf);
    ASSERT_EQ(pages.size(), 2u);
    CopyDepthGauge gauge;
    EXPECT_EQ(gauge.measure(pages[0]), c.want);
    // The second page shares the first one's resources, which the same copy has
    // already taken.
    EXPECT_LE(gauge.measure(pages[1]), 3);
  }
}

TEST(CopyDepthGaugeTest, StopsPastTheLimitAndErrsNamingFileAndPage) {
  const std::string bytes = testing::DeepDictionariesPdf(kCopyDepthLimit + 10);
  QPDF pdf;
  auto pages = pagesOf(pdf, bytes);
  CopyDepthGauge gauge;
  EXPECT_EQ(gauge.measure(pages[1], 50), 51);
  CopyDepthGauge fresh;
  auto deep = CheckCopyDepth(fresh, pages[1], "in.pdf", 2);
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message,
            "page 2 of \"in.pdf\": objects nested more than 100000 levels deep");
  const std::string shallowBytes = testing::DeepFormsPdf(100);
  QPDF shallow;
  auto few = pagesOf(shallow, shallowBytes);
  CopyDepthGauge third;
  EXPECT_TRUE(CheckCopyDepth(third, few[0], "in.pdf", 1));
}

// Loops and links between pages end the walk: an object is entered once, another page
// and the page tree not at all.
TEST(CopyDepthGaugeTest, LoopsAndOtherPagesEndTheWalk) {
  const std::string bytes = testing::RawPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Properties << /P 5 0 R >> >> /Link 4 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Resources << /Properties << /P 5 0 R >> >> >>",
      "<< /Next 6 0 R /Tree 2 0 R >>",
      "<< /Next 5 0 R /Back [5 0 R 6 0 R] >>",
  });
  QPDF pdf;
  auto pages = pagesOf(pdf, bytes);
  CopyDepthGauge gauge;
  // page, /Resources, /Properties, 5, 6, /Back, and a leaf entered at the bottom.
  EXPECT_EQ(gauge.measure(pages[0]), 7);
}

TEST(OnLibraryStackTest, HoldsARecursionDeeperThanADefaultThreadStack) {
  // About 40 MB of frames, five times a default thread's stack.
  struct Deep {
    static int64_t down(int64_t n) {
      volatile char frame[400];
      frame[0] = static_cast<char>(n);
      return n == 0 ? frame[0] : down(n - 1) + 1 + frame[0] * 0;
    }
  };
  auto r = OnLibraryStack<int64_t>([] { return base::Result<int64_t>(Deep::down(100000)); });
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(*r, 100000);
}

}  // namespace
}  // namespace copy_depth_test
}  // namespace pdf
