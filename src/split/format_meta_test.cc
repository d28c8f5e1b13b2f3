/*
 * Checks lookupFormatMeta against a table of names, with settings and without, and normalizeWH on
 * its own. The two settings differ only in AddRollSize, so a different Roll for the same name
 * comes from that flag.
 */
#include "split/format_meta.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inspect/test_shop.h"

namespace split {
namespace format_meta_test {
namespace {

using inspect::testing::format;

// The second a3 would show as 100 x 100 if a later match won, and A4 is stored as 297 by 210 so
// that its sides have to be swapped.
config::Config rollShop(bool addRollSize) {
  config::Config c;
  c.AddRollSize = addRollSize;
  c.Formats = {format("A3", 297, 420, 0, 0, " 914 "), format("a3", 100, 100, 0, 0, "x"),
               format(" A4 ", 297, 210, 0, 0, "   "), format("A2", 420, 594, 0, 0, "")};
  return c;
}

TEST(LookupFormatMetaTest, Table) {
  const config::Config rolls = rollShop(true);
  const config::Config noRolls = rollShop(false);
  struct Case {
    const char* name;
    const config::Config* cfg;
    formatMeta want;
  };
  const std::vector<Case> cases = {
      // Settings formats: sides ordered, first of two case-equal names wins, roll trimmed.
      {"A3", &rolls, {297, 420, "Yes", "914"}},
      {"  a3\t", &rolls, {297, 420, "Yes", "914"}},
      {"A4", &rolls, {210, 297, "Yes", ""}},  // a roll of blanks is no roll
      {"A3", &noRolls, {297, 420, "Yes", ""}},
      {"A2", &rolls, {420, 594, "Yes", ""}},
      // Unmatched sizes as the analysis names them.
      {"420x297", &rolls, {297, 420, "No", ""}},
      {"100x150", nullptr, {100, 150, "No", ""}},
      {"297x420 mm", nullptr, {297, 420, "No", ""}},
      {"12.5x7.25", nullptr, {7.25, 12.5, "No", ""}},
      {"297X420", nullptr, {0, 0, "No", ""}},
      {"297x", nullptr, {0, 0, "No", ""}},
      {"x420", nullptr, {0, 0, "No", ""}},
      {"Letter", &rolls, {0, 0, "No", ""}},
      {"", nullptr, {0, 0, "No", ""}},
      {"A3", nullptr, {0, 0, "No", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.name + "\"" + (c.cfg == nullptr ? " without settings" : ""));
    formatMeta got = lookupFormatMeta(c.name, c.cfg);
    // Exact comparison of doubles holds here: the sides are only parsed and reordered, and values
    // such as 12.5 and 7.25 have exact binary forms.
    EXPECT_EQ(got.WidthMM, c.want.WidthMM);
    EXPECT_EQ(got.HeightMM, c.want.HeightMM);
    EXPECT_EQ(got.Std, c.want.Std);
    EXPECT_EQ(got.Roll, c.want.Roll);
  }
}

// Equal sides take the b >= a branch and come back as they are.
TEST(NormalizeWHTest, SmallerFirst) {
  EXPECT_EQ(normalizeWH(420, 297), (std::pair<double, double>{297, 420}));
  EXPECT_EQ(normalizeWH(297, 420), (std::pair<double, double>{297, 420}));
  EXPECT_EQ(normalizeWH(5, 5), (std::pair<double, double>{5, 5}));
}

}  // namespace
}  // namespace format_meta_test
}  // namespace split
