/*
 * Tests the way from a PDF's page boxes to finished page records: a box is chosen, clipped to the
 * media box, scaled and converted to millimetres, and the page is then named and priced. The
 * fixture's tests write a small PDF into a temporary directory and read it back through
 * CollectPageRecordsFile, so parsing and inheritance are exercised as well. selectBoundaryBox and
 * measureBox are also called directly with plain values, which pins their rules without a file.
 * Expected sizes are exact one-decimal doubles, and the expected names and prices depend on the
 * settings that shop() returns.
 */
#include "inspect/collect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "base/testing/system_error.h"
#include "base/testing/temp_dir.h"
#include "inspect/test_shop.h"
#include "pdf/testing/pdf_builder.h"

namespace inspect {
namespace collect_test {
namespace {

using pdf::Rect;
using pdf::testing::Node;
using pdf::testing::Page;
using pdf::testing::Pages;

using testing::format;
using testing::shop;

// Lets boxes be compared and reported as text; std::to_string keeps six decimals, so differences
// smaller than that do not show.
std::string show(const Rect& r) {
  return "[" + std::to_string(r.x1) + " " + std::to_string(r.y1) + " " + std::to_string(r.x2) +
         " " + std::to_string(r.y2) + "]";
}

// Five boxes of distinct sizes, so a measured page tells which box it was measured on.
const Rect kMedia{0, 0, 600, 800};   // 211.7 x 282.2 mm
const Rect kCrop{10, 10, 510, 710};  // 176.4 x 246.9
const Rect kTrim{20, 20, 420, 620};  // 141.1 x 211.7
// 450 pt is 158.75 mm, a half in the first decimal, which rounds away from zero to 158.8.
const Rect kBleed{15, 15, 465, 665}; // 158.8 x 229.3
const Rect kArt{30, 30, 330, 530};   // 105.8 x 176.4

// A measured page, with w taken from WidthMM and h from HeightMM. The records put the shorter side
// in WidthMM, so w is never the larger one in the expected values. Equality is exact: an unrounded
// 211.67 would not equal 211.7.
struct Size {
  double w, h;
  bool operator==(const Size&) const = default;
};
// These sizes are the boxes above converted by hand, for example 600 pt x 25.4 / 72 = 211.67,
// rounded to 211.7. A change to a box needs the same change here.
const Size kMediaMM{211.7, 282.2};
const Size kCropMM{176.4, 246.9};
const Size kTrimMM{141.1, 211.7};
const Size kBleedMM{158.8, 229.3};
const Size kArtMM{105.8, 176.4};

std::string show(const Size& s) { return std::to_string(s.w) + " x " + std::to_string(s.h); }
// GoogleTest finds this operator through the type's own namespace and uses it to print both sizes
// when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << show(s); }

// The leading :: picks GoogleTest's namespace even where an enclosing namespace has a testing of
// its own.
class CollectTest : public ::testing::Test {
 protected:
  // Writes a PDF whose page tree root is `root` and returns its path.
  std::string write(const Node& root, const std::string& name = "in.pdf") {
    std::string path = dir_.File(name);
    base::Result<void> r = pdf::testing::WritePdf(root, path);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one. The path is returned even when writing failed.
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message);
    return path;
  }

  // The page sizes of `path` measured with `cfg`; empty on an error (reported).
  std::vector<Size> sizes(const std::string& path, const config::Config& cfg) {
    base::Result<std::vector<PageRecord>> pages = CollectPageRecordsFile(path, &cfg);
    EXPECT_TRUE(pages.has_value()) << (pages ? "" : pages.error().message);
    std::vector<Size> out;
    // EXPECT_TRUE lets the function go on after a failure, so the result must be tested again
    // before it is dereferenced. Callers see the failure as a wrong count.
    if (pages) {
      for (const PageRecord& p : *pages) out.push_back({p.WidthMM, p.HeightMM});
    }
    return out;
  }

  // GoogleTest builds a new fixture object for each test, so tests can reuse the name "in.pdf"
  // without seeing one another's files.
  base::testing::TempDir dir_;
};

TEST(SelectBoundaryBoxTest, ChoiceAndFallbacksPerPage) {
  // The boxes are positional: media, crop, trim, bleed, art. Swapping two of them here would make
  // the table below test the wrong box.
  pdf::PageBoundaries all{kMedia, kCrop, kTrim, kBleed, kArt, 0, 1};
  pdf::PageBoundaries mediaCrop{kMedia, kCrop, {}, {}, {}, 0, 1};
  pdf::PageBoundaries mediaOnly{kMedia, {}, {}, {}, {}, 0, 1};
  pdf::PageBoundaries cropOnly{{}, kCrop, {}, {}, {}, 0, 1};
  pdf::PageBoundaries none{};

  struct Case {
    // The setting as a user might write it, with stray blanks and mixed case in some rows.
    std::string useSizeBox;
    const pdf::PageBoundaries* pb;
    // std::nullopt means that no box may be chosen at all.
    std::optional<Rect> want;
  };
  // Trim, bleed and art fall back to crop and then to media, and crop falls back to media. Media
  // has no fallback, so a page with only a crop box yields nothing for it. Blanks and case are
  // ignored, but "TrimBox" is not a known choice and counts as crop, even on a page that has a
  // trim box.
  const Case cases[] = {
      {"media", &all, kMedia},
      {"media", &cropOnly, std::nullopt},
      {"crop", &all, kCrop},
      {"crop", &mediaOnly, kMedia},
      {"trim", &all, kTrim},
      {"trim", &mediaCrop, kCrop},
      {"trim", &mediaOnly, kMedia},
      {"bleed", &all, kBleed},
      {"bleed", &mediaCrop, kCrop},
      {"bleed", &mediaOnly, kMedia},
      {"art", &all, kArt},
      {"art", &mediaCrop, kCrop},
      {"art", &mediaOnly, kMedia},
      {"  Trim ", &all, kTrim},
      {"\tART\n", &all, kArt},
      {"MEDIA", &all, kMedia},
      {"TrimBox", &all, kCrop},
      {"TrimBox", &mediaOnly, kMedia},
      {"", &all, kCrop},
      {"", &mediaOnly, kMedia},
      {"crop", &cropOnly, kCrop},
      {"crop", &none, std::nullopt},
      {"trim", &none, std::nullopt},
  };
  for (const Case& c : cases) {
    config::Config cfg = shop(c.useSizeBox);
    std::optional<Rect> got = selectBoundaryBox(&cfg, *c.pb);
    SCOPED_TRACE("\"" + c.useSizeBox + "\" on " +
                 (c.pb->MediaBox ? "media " : "") + (c.pb->CropBox ? "crop " : "") +
                 (c.pb->TrimBox ? "trim" : ""));
    // Must stop the test on a mismatch, since c.want is dereferenced below whenever got holds a
    // box.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(show(*got), show(*c.want));
    }
  }
  // Without settings the choice is "crop".
  EXPECT_EQ(show(*selectBoundaryBox(nullptr, all)), show(kCrop));
  // The fallback from crop to media holds without settings too.
  EXPECT_EQ(show(*selectBoundaryBox(nullptr, mediaOnly)), show(kMedia));
}

// Repeats the choice rules on boxes that have been through a written file, where a missing box is
// an absent entry rather than an empty optional.
TEST_F(CollectTest, BoxChoiceWithFallbacksOnRealPages) {
  Node all = Page(kMedia);
  all.CropBox = kCrop;
  all.TrimBox = kTrim;
  all.BleedBox = kBleed;
  all.ArtBox = kArt;
  Node mediaCrop = Page(kMedia);
  mediaCrop.CropBox = kCrop;
  // The order of the pages here is the order of the sizes in each row below.
  std::string path = write(Pages({all, mediaCrop, Page(kMedia)}));

  struct Case {
    std::string useSizeBox;
    std::vector<Size> want;  // page 1 (all boxes), 2 (media and crop), 3 (media only)
  };
  const Case cases[] = {
      {"media", {kMediaMM, kMediaMM, kMediaMM}},
      {"crop", {kCropMM, kCropMM, kMediaMM}},
      {"trim", {kTrimMM, kCropMM, kMediaMM}},
      {"bleed", {kBleedMM, kCropMM, kMediaMM}},
      {"art", {kArtMM, kCropMM, kMediaMM}},
      {"  Trim ", {kTrimMM, kCropMM, kMediaMM}},
      {"TrimBox", {kCropMM, kCropMM, kMediaMM}},
      {"unknown", {kCropMM, kCropMM, kMediaMM}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.useSizeBox + "\"");
    std::vector<Size> got = sizes(path, shop(c.useSizeBox));
    // Stops before the loop, which indexes c.want by the length of got.
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], c.want[i]) << "page " << i + 1;
    }
  }
}

// Checks that boxes set on an inner tree node reach its pages, and that boxes written as indirect
// objects are resolved like direct ones.
TEST_F(CollectTest, InheritedBoxesAndIndirectArrays) {
  // Two pages with no boxes of their own; they become pages 1 and 2, and own becomes page 3.
  Node middle = Pages({Node{}, Node{}});
  middle.MediaBox = kMedia;
  middle.CropBox = kCrop;
  middle.Kids[1].TrimBox = kTrim;
  middle.Kids[1].IndirectBoxes = true;
  Node own = Page(kMedia);
  own.CropBox = kCrop;
  own.IndirectBoxes = true;
  std::string path = write(Pages({middle, own}));

  struct Case {
    std::string useSizeBox;
    std::vector<Size> want;
  };
  // In the trim row only page 2 has a trim box. Page 1 falls back to the crop box it inherits and
  // page 3 to its own.
  const Case cases[] = {
      {"media", {kMediaMM, kMediaMM, kMediaMM}},
      {"crop", {kCropMM, kCropMM, kCropMM}},
      {"trim", {kCropMM, kTrimMM, kCropMM}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.useSizeBox + "\"");
    std::vector<Size> got = sizes(path, shop(c.useSizeBox));
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], c.want[i]) << "page " << i + 1;
    }
  }
}

// Null settings mean the crop choice; with no crop box anywhere, it must fall back to a media box
// that is itself inherited.
TEST_F(CollectTest, DefaultChoiceMeasuresOnInheritedMediaBoxWithoutCropBox) {
  Node middle = Pages({Node{}});
  middle.MediaBox = kMedia;
  std::string path = write(Pages({middle}));
  base::Result<std::vector<PageRecord>> pages = CollectPageRecordsFile(path, nullptr);
  // The streamed message is evaluated only when the assertion fails, so error() is not called on a
  // good result.
  ASSERT_TRUE(pages.has_value()) << pages.error().message;
  ASSERT_EQ(pages->size(), 1u);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ((Size{(*pages)[0].WidthMM, (*pages)[0].HeightMM}), kMediaMM);
}

TEST_F(CollectTest, A4PageRecordWhateverItsOrientation) {
  Node rotated = Page({0, 0, 595, 842});
  rotated.Rotate = 90;
  Node rotated270 = Page({0, 0, 842, 595});
  rotated270.Rotate = 270;
  // All seven boxes are 595 x 842 pt once corners are ordered and sides sorted: upright, lying,
  // both corners reversed, one axis reversed, shifted off the origin, and two with a rotation. For
  // the shifted one, 695 - 100 = 595 and 792 + 50 = 842.
  const std::vector<Node> pages = {
      Page({0, 0, 595, 842}), Page({0, 0, 842, 595}),   Page({595, 842, 0, 0}),
      Page({0, 842, 595, 0}), Page({100, -50, 695, 792}), rotated, rotated270};
  std::string path = write(Pages(pages), "scans.pdf");
  config::Config cfg = shop();
  base::Result<std::vector<PageRecord>> got = CollectPageRecordsFile(path, &cfg);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  ASSERT_EQ(got->size(), pages.size());
  for (std::size_t i = 0; i < got->size(); ++i) {
    const PageRecord& p = (*got)[i];
    SCOPED_TRACE("page " + std::to_string(i + 1) + " " + show(*pages[i].MediaBox));
    // The record carries the bare file name, although the path passed in includes the directory.
    EXPECT_EQ(p.SourceFile, "scans.pdf");
    EXPECT_EQ(p.SourcePage, int64_t(i) + 1);
    EXPECT_EQ(p.MergedPage, 0);
    // 595 pt is 209.903 mm and 842 pt is 297.039 mm. A4 still matches at 209.9 because findFormat
    // allows a tolerance.
    EXPECT_EQ(p.WidthMM, 209.9);
    EXPECT_EQ(p.HeightMM, 297.0);
    EXPECT_EQ(p.FormatName, "A4");
    EXPECT_EQ(p.Std, "Yes");
    // A4 has no fixed colour price, so the base price applies to the page's own area: 0.2099 x
    // 0.297 = 0.0623403 m2, x 1.5 = 0.0935, rounded to 0.09. The black-and-white price is A4's
    // fixed one.
    EXPECT_EQ(p.ColorCost, 0.09);
    EXPECT_EQ(p.BWCost, 0.05);
    EXPECT_EQ(p.Roll, "");
  }
}

TEST_F(CollectTest, UnmatchedPageIsNamedBySizeAndPricedByFallback) {
  // 283.5 x 425.2 pt = 100.0 x 150.0 mm
  std::string path = write(Pages({Page({0, 0, 283.5, 425.2})}));
  config::Config cfg = shop();
  base::Result<std::vector<PageRecord>> got = CollectPageRecordsFile(path, &cfg);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  ASSERT_EQ(got->size(), 1u);
  const PageRecord& p = (*got)[0];
  EXPECT_EQ(p.WidthMM, 100.0);
  EXPECT_EQ(p.HeightMM, 150.0);
  EXPECT_EQ(p.FormatName, "100x150");
  EXPECT_EQ(p.Std, "No");
  // The page matches no format but fits within A4, so A4's rule prices it on its own area: 0.015
  // m2 x 1.5 = 0.0225, rounded to 0.02. The fixed 0.05 is taken from A4 as well.
  EXPECT_EQ(p.ColorCost, 0.02);
  EXPECT_EQ(p.BWCost, 0.05);
}

TEST_F(CollectTest, RollOnlyWithAddRollSizeAndAsWritten) {
  std::string path = write(Pages({Page({0, 0, 595, 842}), Page({0, 0, 283.5, 425.2})}));
  config::Config cfg = shop();
  // Formats[0] is the shop's A4. The blanks must come through unchanged, so a trimmed roll name
  // would fail.
  cfg.Formats[0].Roll = " R 610 ";
  struct Case {
    bool addRollSize;
    std::vector<std::string> want;  // A4 page, unmatched page
  };
  // The unmatched page has no roll even with the switch on, because its format holds only a name.
  const Case cases[] = {{true, {" R 610 ", ""}}, {false, {"", ""}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addRollSize ? "AddRollSize on" : "AddRollSize off");
    cfg.AddRollSize = c.addRollSize;
    base::Result<std::vector<PageRecord>> got = CollectPageRecordsFile(path, &cfg);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].Roll, c.want[0]);
    EXPECT_EQ((*got)[1].Roll, c.want[1]);
  }
}

TEST_F(CollectTest, PrintedSizeIsTheBoxClippedToTheMediaBox) {
  const Rect media{0, 0, 595, 842};
  Node inherited = Pages({Node{}});
  inherited.MediaBox = media;
  // Overhangs the inherited media box by 50 pt on each side, so clipping has to use the inherited
  // box and not just the page's own entries.
  inherited.Kids[0].CropBox = Rect{-50, -50, 645, 892};

  struct Case {
    std::string name;
    Node root;
    std::string useSizeBox;
    Size want;
  };
  // Both helpers wrap the page in Pages, since write() expects the root of a page tree.
  auto page = [&](Rect m, Rect crop) {
    Node n = Page(m);
    n.CropBox = crop;
    return Pages({n});
  };
  auto trimmed = [&](Rect trim) {
    Node n = Page(media);
    n.TrimBox = trim;
    return Pages({n});
  };
  // The measured area is the overlap of the two boxes after their corners are put in order. Partly
  // outside: x runs from 300 to 595, so 295 pt = 104.1 mm. Wholly outside: the heights overlap
  // fully but the widths do not, and both sides become 0. Inside: 500.9 - 10.3 = 490.6 pt = 173.1
  // mm, so fractions of a point survive.
  const Case cases[] = {
      {"crop larger than media", page(media, {-50, -50, 645, 892}), "crop", {209.9, 297.0}},
      {"crop larger, corners reversed", page(media, {645, 892, -50, -50}), "crop",
       {209.9, 297.0}},
      {"media corners reversed", page({595, 842, 0, 0}, {-50, -50, 645, 892}), "crop",
       {209.9, 297.0}},
      {"crop partly outside", page(media, {300, 0, 900, 842}), "crop", {104.1, 297.0}},
      {"crop wholly outside", page(media, {700, 0, 900, 842}), "crop", {0, 0}},
      {"crop inside keeps its sides", page(media, {10.3, 20.7, 500.9, 800.1}), "crop",
       {173.1, 275.0}},
      {"crop inside, corners reversed", page(media, {500.9, 800.1, 10.3, 20.7}), "crop",
       {173.1, 275.0}},
      {"trim larger than media", trimmed({-10, -10, 605, 852}), "trim", {209.9, 297.0}},
      {"inherited media, own larger crop", inherited, "crop", {209.9, 297.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same file, so it is measured before the next one is written.
    std::vector<Size> got = sizes(write(c.root), shop(c.useSizeBox));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.want);
  }
}

TEST_F(CollectTest, BoxWhollyOutsideTheMediaBoxIsNamedZeroByZero) {
  Node n = Page({0, 0, 595, 842});
  // Starts beyond the media box's right edge at 595 and its top edge at 842.
  n.CropBox = Rect{700, 900, 800, 1000};
  config::Config cfg = shop();
  base::Result<std::vector<PageRecord>> got = CollectPageRecordsFile(write(Pages({n})), &cfg);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0].FormatName, "0x0");
  EXPECT_EQ((*got)[0].Std, "No");
  // An empty page fits within A4, whose colour price is computed from the area, and the area is 0.
  EXPECT_EQ((*got)[0].ColorCost, 0);
}

// Without a media box the full extent counts: 645 + 50 = 695 pt = 245.2 mm and 892 + 50 = 942 pt =
// 332.3 mm.
TEST(MeasureBoxTest, NoMediaBoxNoClipping) {
  HW got = measureBox({-50, -50, 645, 892}, std::nullopt, 1);
  EXPECT_EQ(got.W, 245.2);
  EXPECT_EQ(got.H, 332.3);
}

TEST(MeasureBoxTest, UserUnitThatIsNotAPositiveNumberCountsAsOne) {
  // Used as a factor, 0 would give an empty page, and NaN or infinity no usable size at all.
  for (double unit : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(unit);
    HW got = measureBox({0, 0, 595, 842}, std::nullopt, unit);
    EXPECT_EQ(got.W, 209.9);
    EXPECT_EQ(got.H, 297.0);
  }
}

// The order matters for the last digit: 842 x 2 = 1684 pt = 594.08 mm, rounded to 594.1, whereas
// doubling the rounded 297.0 would give 594.0. Clipping comes first, while both boxes are still in
// the page's own units.
TEST_F(CollectTest, UserUnitScalesEachSideBeforeConversion) {
  struct Case {
    std::string name;
    Rect media;
    std::optional<Rect> crop;
    std::optional<double> userUnit;
    Size want;
  };
  const Case cases[] = {
      {"no UserUnit", {0, 0, 595, 842}, std::nullopt, std::nullopt, {209.9, 297.0}},
      {"UserUnit 1", {0, 0, 595, 842}, std::nullopt, 1.0, {209.9, 297.0}},
      {"UserUnit 2", {0, 0, 595, 842}, std::nullopt, 2.0, {419.8, 594.1}},
      // A plotter drawing 10 inches by 1000 inches, written in units of 10 points.
      {"long drawing", {0, 0, 72, 7200}, std::nullopt, 10.0, {254.0, 25400.0}},
      {"clipped, then scaled", {0, 0, 595, 842}, Rect{-50, -50, 645, 892}, 2.0,
       {419.8, 594.1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node n = Page(c.media);
    // An empty optional leaves the entry off the page, so the first case tests a truly absent
    // UserUnit.
    n.CropBox = c.crop;
    n.UserUnit = c.userUnit;
    std::vector<Size> got = sizes(write(Pages({n})), shop());
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], c.want);
  }
}

// One page without the chosen box fails the whole file, with no partial list. The faulty page
// comes second so that the message shows the number counts from 1 and names the right page.
TEST_F(CollectTest, MediaChoiceOnAPageWithoutMediaBoxIsAnError) {
  Node noMedia;
  noMedia.CropBox = kCrop;
  std::string path = write(Pages({Page(kMedia), noMedia}));
  config::Config cfg = shop("media");
  base::Result<std::vector<PageRecord>> got = CollectPageRecordsFile(path, &cfg);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "page 2: selected page box is nil");

  // The crop box serves the default choice on the same page.
  EXPECT_EQ(sizes(path, shop("crop")), (std::vector<Size>{kMediaMM, kCropMM}));
}

// A file that cannot be opened and one that cannot be parsed give different messages, "open pdf"
// and "boxes", each with the quoted path.
TEST_F(CollectTest, Errors) {
  std::string damaged = dir_.Write("damaged.pdf", "%PDF-1.7\nthis is not the rest of a PDF file\n");
  std::string missing = dir_.File("missing.pdf");

  base::Result<std::vector<PageRecord>> got = CollectPageRecordsFile(missing, nullptr);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(base::testing::IsSystemError(got.error().message, "open pdf \"" + missing + "\"",
                                           "no such file or directory"));

  got = CollectPageRecordsFile(damaged, nullptr);
  ASSERT_FALSE(got.has_value());
  // Only the prefix is fixed. The reader's own wording may change, but some cause must follow it,
  // which the size check below ensures.
  std::string prefix = "boxes \"" + damaged + "\": ";
  EXPECT_EQ(got.error().message.substr(0, prefix.size()), prefix) << got.error().message;
  EXPECT_GT(got.error().message.size(), prefix.size());
}

}  // namespace
}  // namespace collect_test
}  // namespace inspect
