#include "base/error.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "base/result.h"

namespace base {
namespace {

TEST(ErrorTest, WrapPutsContextBeforeCauseAndKeepsIt) {
  Error inner = MakeError("no such file or directory");
  Error mid = Wrap("open pdf \"a.pdf\"", inner);
  Error outer = Wrap("collect pages \"a.pdf\"", mid);
  EXPECT_EQ(outer.message, "collect pages \"a.pdf\": open pdf \"a.pdf\": no such file or directory");
  ASSERT_NE(outer.cause, nullptr);
  EXPECT_EQ(outer.cause->message, mid.message);
  EXPECT_EQ(RootCause(outer).message, "no such file or directory");
}

TEST(ErrorTest, SystemMessageIsLowerCase) {
  EXPECT_EQ(SystemMessage(ENOENT), "no such file or directory");
}

Result<int> half(int v) {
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
}  // namespace base
