#include "pdf/library_error.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf/test_util.h"

namespace pdf {
namespace library_error_test {
namespace {

// Values made in memory belong to no document, so the library has no warnings of a
// document to keep their complaints in and prints them; once quieted, nothing reaches the
// terminal and each request still gives the library's answer.
TEST(LibraryLinesTest, ComplaintsAboutValuesMadeInMemoryStayOffTheTerminal) {
  KeepLibraryLinesOffTheTerminal();
  struct Case {
    const char* label;
    long long value;
    int asInt;
  };
  const Case cases[] = {
      {"an integer beyond an int and an unsigned int", 5000000000LL, INT_MAX},
      {"an integer below an int", -5000000000LL, INT_MIN},
  };
  for (const Case& c : cases) {
    testing::TempDir dir;
    testing::StderrCapture capture(dir.File("stderr.txt"));
    const int got = QPDFObjectHandle::newInteger(c.value).getIntValueAsInt();
    const unsigned int unsignedGot = QPDFObjectHandle::newInteger(c.value).getUIntValueAsUInt();
    const std::string printed = capture.Take();
    EXPECT_EQ(got, c.asInt) << c.label;
    EXPECT_EQ(unsignedGot, c.value < 0 ? 0u : UINT_MAX) << c.label;
    EXPECT_EQ(printed, "") << c.label;
  }
}

}  // namespace
}  // namespace library_error_test
}  // namespace pdf
