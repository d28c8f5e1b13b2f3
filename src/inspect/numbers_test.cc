#include "inspect/numbers.h"

#include <gtest/gtest.h>

#include <string>

namespace inspect {
namespace numbers_test {
namespace {

TEST(NumbersTest, PointToMMIsTheNearestDoubleNotTheRuntimeQuotient) {
  EXPECT_EQ(kPointToMM, 127.0 / 360);  // correctly rounded: the double nearest 25.4 / 72
  EXPECT_NE(kPointToMM, 25.4 / 72);    // one unit in the last place smaller
}

TEST(NumbersTest, RoundingGoesHalfAwayFromZero) {
  struct Case {
    double (*fn)(double);
    const char* name;
    double in;
    double want;
  };
  const Case cases[] = {
      {round2, "round2", 0.125, 0.13},  // 12.5 -> 13, not to the even 12
      {round2, "round2", -0.125, -0.13},
      {round2, "round2", 0.0225, 0.02},
      {round2, "round2", 1.5 * 0.35, 0.52},  // the product lies just below 0.525
      {round2, "round2", 0.175, 0.18},
      {round1, "round1", 12.25, 12.3},  // 122.5 -> 123, not to the even 122
      {round1, "round1", -12.25, -12.3},
      {round1, "round1", 158.75, 158.8},
      {round1, "round1", 209.9027777777778, 209.9},
      {round1, "round1", 297.0388888888889, 297.0},
      {round1, "round1", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "(" + std::to_string(c.in) + ")");
    EXPECT_EQ(c.fn(c.in), c.want);
  }
}

TEST(NumbersTest, NormalizeHWPutsTheLargerFirst) {
  struct Case {
    double h, w, wantH, wantW;
  };
  const Case cases[] = {
      {297, 210, 297, 210},
      {210, 297, 297, 210},
      {100, 100, 100, 100},
      {0, 5, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + ", " + std::to_string(c.w));
    HW got = normalizeHW(c.h, c.w);
    EXPECT_EQ(got.H, c.wantH);
    EXPECT_EQ(got.W, c.wantW);
  }
}

TEST(NumbersTest, FitsWithinIsOneSidedAndInclusive) {
  struct Case {
    double h, w;
    bool want;
  };
  // A sheet of 297 x 210 with 6 mm to spare.
  const Case cases[] = {
      {303, 216, true},    // exactly at both bounds
      {303.1, 210, false},
      {297, 216.1, false},
      {10, 10, true},      // any amount smaller fits
      {0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.h) + " x " + std::to_string(c.w));
    EXPECT_EQ(fitsWithin(c.h, c.w, 297, 210, 6), c.want);
  }
}

TEST(NumbersTest, SameSizeBelowFiveHundredthsStrictly) {
  struct Case {
    double a, b;
    bool want;
  };
  const Case cases[] = {
      {209.9, 209.94, true},
      {209.94, 209.9, true},
      {209.9, 210.0, false},
      {0.05, 0, false},  // the bound itself is not the same size
      {0.0499, 0, true},
      {-0.0499, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
    EXPECT_EQ(sameSize(c.a, c.b), c.want);
  }
}

TEST(NumbersTest, YesNo) {
  EXPECT_EQ(yesNo(true), "Yes");
  EXPECT_EQ(yesNo(false), "No");
}

}  // namespace
}  // namespace numbers_test
}  // namespace inspect
