#include "pdf/page_boxes.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/system_error.h"
#include "pdf/qpdf_tool.h"
#include "pdf/test_util.h"
#include "pdf/testing/pdf_builder.h"

namespace pdf {
namespace page_boxes_test {
namespace {

using testing::Describe;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::Node;
using ::testing::Not;
using testing::RawPdf;

// What reading one file gave, with what the process printed on standard error meanwhile.
struct Outcome {
  base::Result<std::vector<PageBoundaries>> pages = std::vector<PageBoundaries>{};
  std::vector<std::string> warnings;
  std::string stderrText;
};

Outcome ReadFile(const testing::TempDir& dir, const std::string& path) {
  Outcome o;
  testing::StderrCapture capture(dir.File("stderr.txt"));
  auto input = OpenInput(path);
  if (!input) {
    o.pages = std::unexpected(input.error());
  } else {
    o.pages = ReadPageBoundaries(*input, &o.warnings);
  }
  o.stderrText = capture.Take();
  return o;
}

Outcome ReadBytes(const std::string& bytes) {
  testing::TempDir dir;
  return ReadFile(dir, dir.Write("in.pdf", bytes));
}

// The pages of `root` as the reader sees them after the builder wrote them.
std::vector<PageBoundaries> ReadTree(const Node& root) {
  Outcome o = ReadBytes(testing::BuildPdf(root));
  EXPECT_TRUE(o.pages.has_value()) << o.pages.error().message;
  EXPECT_THAT(o.warnings, IsEmpty());
  EXPECT_THAT(o.stderrText, IsEmpty());
  return o.pages.value_or(std::vector<PageBoundaries>{});
}

PageBoundaries Boxes(std::optional<Rect> media, std::optional<Rect> crop = std::nullopt) {
  PageBoundaries b;
  b.MediaBox = media;
  b.CropBox = crop;
  return b;
}

const Rect kA4{0, 0, 595, 842};

TEST(ReadPageBoundariesTest, BoxesAreReadAsWritten) {
  struct Case {
    const char* name;
    Node page;
    PageBoundaries want;
  };
  std::vector<Case> cases;
  {
    Case c{"media only", testing::Page(kA4), Boxes(kA4)};
    cases.push_back(c);
  }
  {
    Rect media{0, 0, 612.5, 792.25};
    Node p = testing::Page(media);
    p.CropBox = Rect{10.5, 20.125, 600, 780};
    p.TrimBox = Rect{12, 22, 598, 778};
    p.BleedBox = Rect{11, 21, 599, 779};
    p.ArtBox = Rect{50, 60, 70, 80};
    PageBoundaries want = Boxes(media, p.CropBox);
    want.TrimBox = p.TrimBox;
    want.BleedBox = p.BleedBox;
    want.ArtBox = p.ArtBox;
    cases.push_back({"all five boxes with fractions", p, want});
  }
  {
    Rect reversed{595, 842, 0, 0};
    cases.push_back({"upper-right corner first", testing::Page(reversed), Boxes(reversed)});
  }
  {
    Rect negative{-297.5, -421, 297.5, 421};
    Node p = testing::Page(negative);
    p.CropBox = Rect{100, -50, -100, 50};
    cases.push_back({"negative and mixed corners", p, Boxes(negative, p.CropBox)});
  }
  {
    Node p = testing::Page(kA4);
    p.CropBox = Rect{1, 2, 3, 4};
    p.TrimBox = Rect{5, 6, 7, 8};
    p.IndirectBoxes = true;
    PageBoundaries want = Boxes(kA4, p.CropBox);
    want.TrimBox = p.TrimBox;
    cases.push_back({"indirect arrays of indirect numbers", p, want});
  }
  {
    Node p = testing::Page(kA4);
    p.Rotate = 90;
    p.UserUnit = 2.5;
    PageBoundaries want = Boxes(kA4);
    want.Rotate = 90;
    want.UserUnit = 2.5;
    cases.push_back({"rotation and unit", p, want});
  }
  {
    Node p = testing::Page(kA4);
    p.Rotate = -270;
    PageBoundaries want = Boxes(kA4);
    want.Rotate = -270;
    cases.push_back({"rotation kept as written", p, want});
  }
  for (double unit : {0.0, -3.0}) {
    Node p = testing::Page(kA4);
    p.UserUnit = unit;
    cases.push_back(
        {unit == 0 ? "unit 0 counts as 1" : "negative unit counts as 1", p, Boxes(kA4)});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PageBoundaries> pages = ReadTree(testing::Pages({c.page}));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(Describe(pages[0]), Describe(c.want));
  }
}

TEST(ReadPageBoundariesTest, MediaCropAndRotateAreInheritedOthersAreNot) {
  // root: MediaBox A, Rotate 90
  //   page 1: own MediaBox
  //   middle: CropBox C, Rotate 180, TrimBox (not inheritable)
  //     page 2: nothing of its own
  //     page 3: own CropBox and Rotate 0
  //   page 4: nothing of its own
  const Rect a{0, 0, 1000, 2000};
  const Rect c{10, 10, 900, 1900};
  const Rect own{0, 0, 300, 400};
  Node middle = testing::Pages({Node{}, Node{}});
  middle.CropBox = c;
  middle.Rotate = 180;
  middle.TrimBox = Rect{1, 1, 2, 2};
  middle.Kids[1].CropBox = own;
  middle.Kids[1].Rotate = 0;
  Node root = testing::Pages({testing::Page(own), middle, Node{}});
  root.MediaBox = a;
  root.Rotate = 90;

  std::vector<PageBoundaries> want(4);
  want[0] = Boxes(own);
  want[0].Rotate = 90;
  want[1] = Boxes(a, c);
  want[1].Rotate = 180;
  want[2] = Boxes(a, own);
  want[2].Rotate = 0;
  want[3] = Boxes(a);
  want[3].Rotate = 90;
  EXPECT_EQ(Describe(ReadTree(root)), Describe(want));
}

TEST(ReadPageBoundariesTest, PagesComeInTreeOrderAndAreCountedFromTheTree) {
  // Widths 1..12 spread over nested nodes of different depths.
  auto page = [](int w) { return testing::Page(Rect{0, 0, double(w), 100}); };
  Node root = testing::Pages({
      page(1),
      testing::Pages({page(2), testing::Pages({page(3), page(4)}), page(5)}),
      testing::Pages({}),
      page(6),
      testing::Pages({testing::Pages({testing::Pages({page(7)})}), page(8), page(9)}),
      page(10),
      testing::Pages({page(11), page(12)}),
  });
  std::vector<PageBoundaries> pages = ReadTree(root);
  ASSERT_EQ(pages.size(), 12u);
  for (size_t i = 0; i < pages.size(); ++i) {
    ASSERT_TRUE(pages[i].MediaBox) << "page " << i + 1;
    EXPECT_EQ(pages[i].MediaBox->x2, double(i + 1)) << "page " << i + 1;
  }
}

// A one-page document whose page dictionary is `page` and whose root /Pages node carries
// `rootExtra`; objects 4 and later are `more`.
std::string OnePage(const std::string& page, const std::string& rootExtra = "",
                    const std::vector<std::string>& more = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 " + rootExtra + " >>",
      "<< /Type /Page /Parent 2 0 R " + page + " >>",
  };
  objects.insert(objects.end(), more.begin(), more.end());
  return RawPdf(objects);
}

TEST(ReadPageBoundariesTest, OnlyArraysOfFourNumbersAreBoxes) {
  const std::string rootMedia = "/MediaBox [0 0 100 200]";
  struct Case {
    const char* name;
    std::string pdf;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"three numbers", OnePage("/MediaBox [0 0 595]"), "media -"},
      {"five numbers", OnePage("/MediaBox [0 0 595 842 1]"), "media -"},
      {"a name among the numbers", OnePage("/MediaBox [0 0 /A 842]"), "media -"},
      {"a string among the numbers", OnePage("/MediaBox [0 (0) 595 842]"), "media -"},
      {"a dictionary", OnePage("/MediaBox << /A 1 >>"), "media -"},
      {"a number", OnePage("/MediaBox 595"), "media -"},
      {"own malformed box hides the inherited one", OnePage("/MediaBox [0 0 1]", rootMedia),
       "media -"},
      {"null counts as absent and inherits", OnePage("/MediaBox null", rootMedia),
       "media [0 0 100 200]"},
      {"reals and integers mixed", OnePage("/MediaBox [0.0 -0.5 595.276 842]"),
       "media [0 -0.5 595.276 842]"},
      {"indirect number inside the array", OnePage("/MediaBox [0 0 4 0 R 842]", "", {"612.5"}),
       "media [0 0 612.5 842]"},
      {"indirect array", OnePage("/MediaBox 4 0 R", "", {"[1 2 3 4]"}), "media [1 2 3 4]"},
      {"reference to a missing object", OnePage("/MediaBox 9 0 R"), "media -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = ReadBytes(c.pdf);
    ASSERT_TRUE(o.pages.has_value()) << o.pages.error().message;
    ASSERT_EQ(o.pages->size(), 1u);
    EXPECT_THAT(Describe((*o.pages)[0]), ::testing::StartsWith(c.want + " "));
    EXPECT_THAT(o.stderrText, IsEmpty());
  }
}

TEST(ReadPageBoundariesTest, RotateAndUserUnitOfOddTypes) {
  struct Case {
    const char* name;
    std::string page;
    std::string rootExtra;
    int rotate;
    double unit;
  };
  const std::vector<Case> cases = {
      {"real rotation", "/Rotate 90.0", "", 90, 1},
      {"rotation that is a name", "/Rotate /R90", "/Rotate 180", 0, 1},
      {"rotation inherited", "", "/Rotate 270", 270, 1},
      {"unit as a real", "/UserUnit 2.5", "", 0, 2.5},
      {"unit as a name", "/UserUnit /Big", "", 0, 1},
      {"unit is not inherited", "", "/UserUnit 3", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = ReadBytes(OnePage("/MediaBox [0 0 10 10] " + c.page, c.rootExtra));
    ASSERT_TRUE(o.pages.has_value()) << o.pages.error().message;
    ASSERT_EQ(o.pages->size(), 1u);
    EXPECT_EQ((*o.pages)[0].Rotate, c.rotate);
    EXPECT_EQ((*o.pages)[0].UserUnit, c.unit);
  }
}

// Damaged page trees are repaired as readers show them (the table of page_tree_test.cc
// has more); nothing reaches the terminal.
TEST(ReadPageBoundariesTest, RepairedPageTreesGiveThePagesReadersShow) {
  struct Case {
    const char* name;
    std::string pdf;
    std::string want;  // one line per page, media boxes only
  };
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string a = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>";
  const std::string b = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2 2] >>";
  const std::vector<Case> cases = {
      {"a page listed twice counts twice",
       RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>", a, b}),
       "[0 0 1 1]\n[0 0 2 2]\n[0 0 1 1]\n"},
      {"a direct page dictionary",
       RawPdf({catalog,
               "<< /Type /Pages /Kids [3 0 R << /Type /Page /MediaBox [0 0 5 5] >>] /Count 2 >>",
               a}),
       "[0 0 1 1]\n[0 0 5 5]\n"},
      {"a page without /Type",
       RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Parent 2 0 R /MediaBox [0 0 7 7] >>"}),
       "[0 0 7 7]\n"},
      {"a root /Count that lies", RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 9 >>", a}),
       "[0 0 1 1]\n"},
      {"a catalog that points at a page",
       RawPdf({"<< /Type /Catalog /Pages 3 0 R >>",
               "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 9 9] >>",
               "<< /Type /Page /Parent 2 0 R >>", b}),
       "[0 0 9 9]\n[0 0 2 2]\n"},
      {"a loop in the page tree",
       RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
               "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 3 3] >>"}),
       "[0 0 3 3]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome o = ReadBytes(c.pdf);
    ASSERT_TRUE(o.pages.has_value()) << o.pages.error().message;
    std::string media;
    for (const PageBoundaries& p : *o.pages) media += Describe(p.MediaBox) + "\n";
    EXPECT_EQ(media, c.want);
    EXPECT_THAT(o.stderrText, IsEmpty());
  }
}

TEST(ReadPageBoundariesTest, RecoverableDamageBecomesWarningsNotOutput) {
  std::string pdf = testing::BuildPdf(testing::Pages({testing::Page(kA4), testing::Page(kA4)}));
  // Point startxref at the wrong place: the library rebuilds the table by scanning.
  size_t at = pdf.rfind("startxref\n");
  ASSERT_NE(at, std::string::npos);
  pdf = pdf.substr(0, at) + "startxref\n12\n%%EOF\n";

  Outcome o = ReadBytes(pdf);
  ASSERT_TRUE(o.pages.has_value()) << o.pages.error().message;
  EXPECT_EQ(o.pages->size(), 2u);
  EXPECT_THAT(o.warnings, Not(IsEmpty()));
  EXPECT_THAT(o.stderrText, IsEmpty());

  // Without a place for warnings they are dropped, still not printed.
  testing::TempDir dir;
  std::string path = dir.Write("damaged.pdf", pdf);
  testing::StderrCapture capture(dir.File("stderr.txt"));
  auto input = OpenInput(path);
  ASSERT_TRUE(input.has_value());
  auto pages = ReadPageBoundaries(*input);
  EXPECT_TRUE(pages.has_value());
  EXPECT_THAT(capture.Take(), IsEmpty());
}

// What a file that cannot be read is, said once in words a shop understands; the library's
// own words only inside the parentheses of real damage.
TEST(ReadPageBoundariesTest, FailuresSayWhatTheFileIs) {
  std::string good = testing::BuildPdf(testing::Pages({testing::Page(kA4)}));
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"empty file", "", "is empty"},
      {"text, not a pdf", "hello, this is not a pdf\n", "is not a PDF (no %PDF header)"},
      {"a zip renamed", "PK\x03\x04" + std::string(2000, 'x'), "is not a PDF (no %PDF header)"},
      {"truncated after the header", good.substr(0, 20),
       "is damaged beyond repair (unable to find trailer dictionary while recovering damaged file)"},
      {"header beyond the first 1024 bytes", std::string(1100, ' ') + good.substr(0, 20),
       "is not a PDF (no %PDF header)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    std::string path = dir.Write("bad.pdf", c.bytes);
    Outcome o = ReadFile(dir, path);
    ASSERT_FALSE(o.pages.has_value());
    EXPECT_EQ(o.pages.error().message, c.message);
    // The caller puts the path in front; the library's own copy of it is left out.
    EXPECT_THAT(o.pages.error().message, Not(HasSubstr(path)));
    EXPECT_THAT(o.stderrText, IsEmpty());
  }
}

TEST(ReadPageBoundariesTest, ALockedFileNeedsAPassword) {
  testing::TempDir dir;
  const std::string plain = dir.Write("plain.pdf", testing::BuildPdf(testing::Pages({testing::Page(kA4)})));
  const std::string locked = dir.File("locked.pdf");
  const testing::ToolRun enc =
      testing::RunQpdf({"--encrypt", "secret", "owner", "256", "--", plain, locked});
  ASSERT_EQ(enc.exitCode, 0) << enc.out;
  Outcome o = ReadFile(dir, locked);
  ASSERT_FALSE(o.pages.has_value());
  EXPECT_EQ(o.pages.error().message, "needs a password");
}

TEST(ReadPageBoundariesTest, WarningsAreHandedOverAlsoAfterAFailure) {
  Outcome o = ReadBytes("%PDF-1.4\nthis file has no objects at all\n");
  ASSERT_FALSE(o.pages.has_value());
  EXPECT_THAT(o.warnings, Not(IsEmpty()));
  EXPECT_THAT(o.stderrText, IsEmpty());
}

TEST(OpenInputTest, MissingFileGivesTheSystemMessage) {
  testing::TempDir dir;
  auto input = OpenInput(dir.File("missing.pdf"));
  ASSERT_FALSE(input.has_value());
  EXPECT_TRUE(base::testing::IsSystemError(input.error().message, "", "no such file or directory"));
}

#ifndef _WIN32
// A file that is not a file would block the reader (a pipe waits for a writer) or feed it
// without end (/dev/zero): such paths are refused before anything is read.
TEST(OpenInputTest, OnlyRegularFilesAreOpened) {
  testing::TempDir dir;
  const std::string fifo = dir.File("pipe.pdf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = dir.File("zero.pdf");
  ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
  const std::string link = dir.File("link.pdf");
  const std::string real = dir.Write("real.pdf", testing::BuildPdf(testing::Pages({testing::Page(kA4)})));
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  for (const std::string& path : {fifo, zero, dir.File(""), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    auto input = OpenInput(path);
    ASSERT_FALSE(input.has_value());
    EXPECT_EQ(input.error().message, "not a regular file");
  }
  // A link to a regular file is that file.
  Outcome o = ReadFile(dir, link);
  ASSERT_TRUE(o.pages.has_value()) << o.pages.error().message;
  EXPECT_EQ(o.pages->size(), 1u);
}
#endif

// What poppler's pdfinfo says about page 1 of a file.
struct PdfInfo {
  long long Pages = -1;
  std::optional<Rect> MediaBox;  ///< as printed: corners ordered, two decimals
};

// Runs `pdfinfo -box -f 1 -l 1 path`; nothing when it cannot run or fails on the file.
std::optional<PdfInfo> RunPdfInfo(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return std::nullopt;
#else
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"pdfinfo", "-box", "-f", "1", "-l", "1", path};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, "pdfinfo", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; spawned == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, size_t(n));
  ::close(fds[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;

  PdfInfo info;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first, second, third;
    words >> first;
    if (first == "Pages:") {
      words >> info.Pages;
    } else if (first == "Page" && (words >> second >> third) && second == "1" &&
               third == "MediaBox:") {
      Rect r;
      if (words >> r.x1 >> r.y1 >> r.x2 >> r.y2) info.MediaBox = r;
    }
  }
  return info;
#endif
}

// `r` with its corners ordered lower-left, upper-right, as poppler prints boxes.
Rect Ordered(const Rect& r) {
  return Rect{std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2),
              std::max(r.y1, r.y2)};
}

bool Near(const Rect& a, const Rect& b) {
  const double tolerance = 0.006;  // pdfinfo prints two decimals
  return std::fabs(a.x1 - b.x1) <= tolerance && std::fabs(a.y1 - b.y1) <= tolerance &&
         std::fabs(a.x2 - b.x2) <= tolerance && std::fabs(a.y2 - b.y2) <= tolerance;
}

// Every file of the shared corpus of real-world PDFs (damaged, encrypted, odd page trees
// and boxes) reads without an exception and without output, fails exactly where the
// library cannot read past either, and agrees with poppler's pdfinfo on the page count and
// the media box of page 1 where poppler reads the file the same way.
TEST(ReadPageBoundariesCorpusTest, AgreesWithTheLibraryAndWithPdfinfo) {
  const std::vector<testing::CorpusFile> corpus = testing::Corpus();
  if (corpus.empty()) GTEST_SKIP() << "the shared corpus (corpus/index.tsv) is not there";
  testing::TempDir dir;
  int read = 0;
  int refused = 0;
  for (const testing::CorpusFile& file : corpus) {
    SCOPED_TRACE(file.Name);
    Outcome o;
    try {
      o = ReadFile(dir, file.Path);
    } catch (...) {
      ADD_FAILURE() << "an exception escaped";
      continue;
    }
    EXPECT_THAT(o.stderrText, IsEmpty());

    if (!o.pages.has_value()) {
      ++refused;
      // Only damage the library cannot read past either is refused.
      EXPECT_TRUE(file.PagesLib == "error" || file.PagesLib == "?") << o.pages.error().message;
      continue;
    }
    ++read;
    // Where the library reads pages, the same number of pages; where it fails or finds
    // none, the repaired tree may give more.
    if (file.PagesLib != "error" && file.PagesLib != "?" && file.PagesLib != "0") {
      EXPECT_EQ(std::to_string(o.pages->size()), file.PagesLib);
    }

    std::optional<PdfInfo> info = RunPdfInfo(file.Path);
    if (!info) continue;  // poppler cannot read it either
    // poppler's count is the root's /Count, which a damaged tree gets wrong.
    const bool libraryReads = file.PagesLib != "error" && file.PagesLib != "?";
    if (libraryReads && file.PdfinfoVsLib.rfind("differs:pages", 0) != 0) {
      EXPECT_EQ(static_cast<long long>(o.pages->size()), info->Pages);
    }
    if (o.pages->empty() || !info->MediaBox) continue;
    const std::optional<Rect>& media = (*o.pages)[0].MediaBox;
    if (media) {
      EXPECT_TRUE(Near(Ordered(*media), *info->MediaBox))
          << "ours " << Describe(media) << ", pdfinfo " << Describe(info->MediaBox);
    } else {
      // Where a page has no usable media box poppler assumes US Letter.
      EXPECT_TRUE(Near(*info->MediaBox, Rect{0, 0, 612, 792})) << Describe(info->MediaBox);
    }
  }
  std::cout << "corpus: page boxes read from " << read << " files, " << refused << " refused\n";
}

}  // namespace
}  // namespace page_boxes_test
}  // namespace pdf
