#include "inspect/formats.h"

#include <gtest/gtest.h>

#include <string>

#include "inspect/test_shop.h"

namespace inspect {
namespace formats_test {
namespace {

using testing::format;
using testing::shop;

std::string label(double h, double w) { return std::to_string(h) + " x " + std::to_string(w); }

TEST(FindFormatTest, MatchesTheFirstFormatWithinTheTolerance) {
  config::Config cfg = shop();
  config::Config swapped = shop();
  swapped.Formats[0] = format("A4", 210, 297, 0, 0.05);  // sides given the other way round
  config::Config twoFit = shop();
  // Both fit a 297 x 210 page; the first listed wins although A4 is exact.
  twoFit.Formats.insert(twoFit.Formats.begin(), format("Wide", 302, 214, 0, 0));

  struct Case {
    const config::Config* cfg;
    double h, w;
    std::string wantName;
    bool wantStd;
  };
  const Case cases[] = {
      {&cfg, 297.0, 209.9, "A4", true},
      {&swapped, 297.0, 209.9, "A4", true},
      {&cfg, 303.0, 210, "A4", true},    // 6 mm longer: the bound is inclusive
      {&cfg, 291.0, 204.0, "A4", true},  // 6 mm shorter on both sides
      {&cfg, 297, 216.0, "A4", true},
      {&cfg, 303.1, 210, "210x303", false},
      {&cfg, 297, 216.1, "216x297", false},
      {&cfg, 420, 297, "A3", true},
      {&cfg, 150, 100, "100x150", false},
      {&twoFit, 297, 210, "Wide", true},
      {nullptr, 297.0, 209.9, "210x297", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(label(c.h, c.w) + " expecting " + c.wantName);
    matchedFormat got = findFormat(c.h, c.w, c.cfg);
    EXPECT_EQ(got.cfgFormat.Name, c.wantName);
    EXPECT_EQ(got.std, c.wantStd);
  }
}

TEST(FindFormatTest, MatchCarriesACopyOfTheFormatAsWritten) {
  config::Config cfg = shop();
  cfg.Formats[0] = format(" a4 ", 297, 210, 0.25, 0.05, " Roll 610 ");
  matchedFormat got = findFormat(297, 210, &cfg);
  ASSERT_TRUE(got.std);
  EXPECT_EQ(got.cfgFormat.Name, " a4 ");
  EXPECT_EQ(got.cfgFormat.Roll, " Roll 610 ");
  EXPECT_EQ(got.cfgFormat.CPrice, 0.25);

  matchedFormat none = findFormat(150, 100, &cfg);
  EXPECT_FALSE(none.std);
  EXPECT_EQ(none.cfgFormat.H, 0);
  EXPECT_EQ(none.cfgFormat.W, 0);
  EXPECT_EQ(none.cfgFormat.CPrice, 0);
  EXPECT_EQ(none.cfgFormat.Roll, "");
}

TEST(SizeNameTest, WholeMillimetresWithHalvesToEven) {
  struct Case {
    double w, h;
    const char* want;
  };
  const Case cases[] = {
      {100.5, 101.5, "100x102"},
      {2.5, 3.5, "2x4"},
      {100.4, 150.6, "100x151"},
      {209.9, 297.0, "210x297"},
      {0, 0, "0x0"},
      {99.5, 25400.0, "100x25400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(label(c.w, c.h));
    EXPECT_EQ(sizeName(c.w, c.h), c.want);
  }
}

TEST(GetFormatByNameTest, IgnoresSurroundingBlanksAndCase) {
  config::Config cfg = shop();
  cfg.Formats.push_back(format(" a5 ", 210, 148, 0, 0));
  cfg.Formats.push_back(format("A5", 1, 1, 0, 0));  // shadowed by the first of that name
  struct Case {
    const config::Config* cfg;
    const char* name;
    const char* wantName;  // nullptr: not found
  };
  const Case cases[] = {
      {&cfg, "A4", "A4"},
      {&cfg, "  a3\t", "A3"},
      {&cfg, "A5", " a5 "},
      {&cfg, "A6", nullptr},
      {&cfg, "", nullptr},
      {nullptr, "A4", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.name + "\"");
    std::optional<config::Format> got = getFormatByName(c.cfg, c.name);
    if (c.wantName == nullptr) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->Name, c.wantName);
    }
  }
}

TEST(PagePricesTest, FormatRuleThenA4ThenA3ThenBasePrices) {
  config::Config cfg = shop();
  config::Config lowerA4 = shop();
  lowerA4.Formats[0] = format(" a4 ", 297, 210, 0, 0.07);
  config::Config noBase = shop();
  noBase.CPriceBase = 0;
  noBase.BWPriceBase = 0;

  struct Case {
    std::string name;
    const config::Config* cfg;
    double h, w;
    double wantColor, wantBW;
  };
  const Case cases[] = {
      // Matched A4: colour from the base price on the page's area 0.0623403 m2.
      {"A4 page", &cfg, 297.0, 209.9, 0.09, 0.05},
      // Unmatched, fits within A4: A4's rule on the page's own area 0.015 m2.
      {"100x150", &cfg, 150, 100, 0.02, 0.05},
      {"150x303 at the A4 bound", &cfg, 303.0, 150, 0.07, 0.05},
      // Too long for A4, fits within A3: A3's fixed prices.
      {"150x303.1", &cfg, 303.1, 150, 0.3, 0.1},
      {"250x350", &cfg, 350, 250, 0.3, 0.1},
      // Fits neither: base prices on 0.35 m2 (1.5 x 0.35 x 100 lies just below 52.5).
      {"500x700", &cfg, 700, 500, 0.52, 0.18},
      {"a4 with blanks as fallback", &lowerA4, 150, 100, 0.02, 0.07},
      {"no base prices", &noBase, 700, 500, 0, 0},
      {"no settings", nullptr, 297.0, 209.9, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    matchedFormat mf = findFormat(c.h, c.w, c.cfg);
    Prices got = pagePrices(c.h, c.w, mf, c.cfg);
    EXPECT_EQ(got.ColorCost, c.wantColor);
    EXPECT_EQ(got.BWCost, c.wantBW);
  }
}

TEST(PagePricesTest, OnlyA4AndA3ServeAsFallbacks) {
  // An unmatched page that would fit within an earlier, larger format (one-sided) is still
  // priced by A3, the first fallback it fits.
  config::Config cfg = shop();
  cfg.Formats.insert(cfg.Formats.begin(), format("Poster", 1000, 700, 9, 9));
  matchedFormat mf = findFormat(350, 250, &cfg);
  ASSERT_FALSE(mf.std);
  Prices got = pagePrices(350, 250, mf, &cfg);
  EXPECT_EQ(got.ColorCost, 0.3);
  EXPECT_EQ(got.BWCost, 0.1);
}

TEST(FallbackFormatPricesTest, FixedPricesAsWrittenOthersFromTheBase) {
  config::Config cfg = shop();
  struct Case {
    double cPrice, bwPrice, area, wantColor, wantBW;
  };
  const Case cases[] = {
      {0.123, 0.0456, 0.5, 0.123, 0.0456},  // fixed prices are not rounded
      {0, 0, 0.015, 0.02, 0.01},            // 0.0225 and 0.0075
      {-1, 0.05, 0.35, 0.52, 0.05},         // not above 0 means computed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cPrice) + "/" + std::to_string(c.bwPrice) + " on " +
                 std::to_string(c.area));
    Prices got = fallbackFormatPrices(format("F", 1, 1, c.cPrice, c.bwPrice), c.area, cfg);
    EXPECT_EQ(got.ColorCost, c.wantColor);
    EXPECT_EQ(got.BWCost, c.wantBW);
  }
}

}  // namespace
}  // namespace formats_test
}  // namespace inspect
