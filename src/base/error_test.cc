/*
 * Pins down the error texts users see and how errors are passed along. Wrapped errors must read
 * outermost context first and still lead back to the original failure, and a Result must hold
 * either its value or the error made by Fail. Windows wording depends on the installation, so
 * those checks look at the form of the text.
 */
#include "base/error.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "base/result.h"

namespace base {
namespace error_test {
namespace {

TEST(ErrorTest, WrapPutsContextBeforeCauseAndKeepsIt) {
  Error inner = MakeError("no such file or directory");
  Error mid = Wrap("open pdf \"a.pdf\"", inner);
  Error outer = Wrap("collect pages \"a.pdf\"", mid);
  EXPECT_EQ(outer.message, "collect pages \"a.pdf\": open pdf \"a.pdf\": no such file or directory");
  // Fatal on failure, since the next line dereferences the pointer.
  ASSERT_NE(outer.cause, nullptr);
  EXPECT_EQ(outer.cause->message, mid.message);
  EXPECT_EQ(RootCause(outer).message, "no such file or directory");
}

TEST(ErrorTest, SystemMessageIsLowerCase) {
  EXPECT_EQ(SystemMessage(ENOENT), "no such file or directory");
}

#ifdef _WIN32
TEST(ErrorTest, WindowsMessagesReadLikeOurOwn) {
  // The wording is the system's; its form is ours: one line, lower-case start, no full stop.
  for (unsigned long code : {2ul /* file not found */, 5ul /* access denied */,
                             32ul /* sharing violation */, 33ul /* lock violation */}) {
    SCOPED_TRACE(code);
    const std::string text = WindowsMessage(code);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    EXPECT_NE(text.back(), ' ') << text;
    EXPECT_FALSE(text[0] >= 'A' && text[0] <= 'Z' && !(text[1] >= 'A' && text[1] <= 'Z')) << text;
    // This prefix belongs to the fallback, so finding it would mean the system gave no text.
    EXPECT_EQ(text.find("windows error"), std::string::npos) << text;
    EXPECT_EQ(WindowsError(code).message, text);
  }
  EXPECT_NE(WindowsMessage(32), WindowsMessage(5)) << "a sharing violation is no access problem";
  // The fallback prints the code in decimal: 0x20001234 is 536875572.
  EXPECT_EQ(WindowsMessage(0x20001234ul), "windows error 536875572");
}
#endif

Result<int> half(int v) {
  // Comparing with 0 also catches negative odd values, as -3 % 2 is -1.
  if (v % 2 != 0) return Fail("odd value");
  return v / 2;
}

TEST(ErrorTest, ResultCarriesValueOrError) {
  auto ok = half(4);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(*ok, 2);
  auto bad = half(3);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().message, "odd value");
}

}  // namespace
}  // namespace error_test
}  // namespace base
