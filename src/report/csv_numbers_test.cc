/*
 * Pins the exact number texts of the CSV reports, for integers and for reals in both the
 * whole-number and the two-decimal form. Each real is run through both functions from the same
 * double, so a case shows that each rounds the original value and not the other's result.
 */
#include "report/csv_numbers.h"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace report {
namespace csv_numbers_test {
namespace {

// The smallest value has no positive counterpart in 64 bits, so it would catch a conversion that
// negates first.
TEST(CsvNumbersTest, Itoa) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0"},
      {7, "7"},
      {-42, "-42"},
      {1000000, "1000000"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(itoa(v), want) << v;
}

struct RealCase {
  double v;
  const char* fi;
  const char* f2;
};

TEST(CsvNumbersTest, RealsRoundTheExactValueWithHalvesToEven) {
  const double inf = std::numeric_limits<double>::infinity();
  // At a true half the last kept digit ends up even: 0.125 lies midway between 0.12 and 0.13 and
  // gives 0,12, while 0.375 gives 0,38. A negative value that rounds to zero keeps its sign.
  const std::vector<RealCase> cases = {
      {0, "0", "0,00"},
      {2, "2", "2,00"},
      {0.5, "0", "0,50"},
      {1.5, "2", "1,50"},
      {2.5, "2", "2,50"},
      {3.5, "4", "3,50"},
      {2.4, "2", "2,40"},
      {2.6, "3", "2,60"},
      {-0.4, "-0", "-0,40"},
      {-2.5, "-2", "-2,50"},
      {-3.5, "-4", "-3,50"},
      {12.5, "12", "12,50"},
      {209.99, "210", "209,99"},
      {0.125, "0", "0,12"},   // exact eighths are true halves at two places
      {0.375, "0", "0,38"},
      {-0.125, "-0", "-0,12"},
      {1.005, "1", "1,00"},   // the double lies just below 1.005
      {0.015, "0", "0,01"},   // and just below 0.015
      {0.185, "0", "0,18"},   // just below, while 0.195 lies just above
      {0.195, "0", "0,20"},
      {1234567.891, "1234568", "1234567,89"},
      {1e21, "1000000000000000000000", "1000000000000000000000,00"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
      {inf, "+Inf", "+Inf"},
      {-inf, "-Inf", "-Inf"},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "value " << c.v);
    EXPECT_EQ(fi(c.v), c.fi);
    EXPECT_EQ(f2CSV(c.v), c.f2);
  }
}

}  // namespace
}  // namespace csv_numbers_test
}  // namespace report
