/*
 * Checks the generated PDF from three sides: its raw bytes, the plan behind it, and what outside
 * tools read from it. The fixture gives each test its own folder and turns options into a file on
 * disk, which the byte tests load whole and the tool tests pass to a shell command. Plan tests
 * need no file and look at the runs, placements and effective boxes directly. Tests that depend on
 * pdfinfo or qpdf are skipped where the tool is not installed.
 */
#include "bench/bench_pdf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace bench {
namespace bench_pdf_test {
namespace {

namespace fs = std::filesystem;

/// A fresh folder per test, removed afterwards.
class BenchPdfTest : public ::testing::Test {
 protected:
  // The test name and the process id keep tests that run at the same time apart. Clearing first
  // removes what an earlier process with the same id may have left behind.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           (std::string("bench_pdf_test-") + info->name() + "-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  /// Plans and writes a file; returns its path.
  std::string Write(const BenchPdfOptions& options, const std::string& name) {
    // Failures are recorded with EXPECT because a function that returns a value cannot use ASSERT;
    // the empty path then makes ReadAll return an empty string.
    auto plan = PlanBenchPdf(options);
    EXPECT_TRUE(plan.has_value());
    if (!plan) return {};
    const std::string path = (dir_ / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return {};
    auto written = WriteBenchPdf(*plan, f);
    EXPECT_TRUE(written.has_value());
    // Closing flushes the last buffered bytes, so a write error can show up here for the first
    // time.
    EXPECT_EQ(std::fclose(f), 0);
    return path;
  }

  fs::path dir_;
};

// Reads in binary mode, as offsets are compared byte for byte. A file that cannot be opened gives
// an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Standard output of a shell command, or nothing when it cannot be started.
std::string RunCommand(const std::string& command) {
  std::string out;
  std::FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  std::array<char, 4096> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  // The exit status is dropped; a test that needs it has the command print it.
  pclose(p);
  return out;
}

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct SizeCase {
  std::size_t pages;
  double target_mb;
};

// The four logos alone take 4 * 49152 = 196608 bytes, so even the one-page case needs a target
// above that to leave room for a scan.
const std::vector<SizeCase> kSizeCases = {{1, 0.3}, {37, 0.5}, {300, 3}, {1000, 6}};

std::string Label(const SizeCase& c) {
  return std::to_string(c.pages) + " pages, " + std::to_string(c.target_mb) + " MB";
}

// Every cross-reference entry must land on its "N 0 obj" line and every /Length on the
// end of its stream, or readers fall back to repairing the file and time the repair.
TEST_F(BenchPdfTest, CrossReferenceAndStreamLengthsMatchTheBytes) {
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE(Label(c));
    const std::string bytes = ReadAll(Write({c.pages, c.target_mb}, "x.pdf"));
    ASSERT_FALSE(bytes.empty());

    // Searches from the end, since random pixel data earlier in the file could hold the same
    // bytes.
    const std::size_t sx = bytes.rfind("startxref\n");
    ASSERT_NE(sx, std::string::npos);
    // Skips the 10 characters of the keyword line; the conversion stops at the newline after the
    // number.
    const std::size_t xref_at = std::stoull(bytes.substr(sx + 10));
    ASSERT_EQ(bytes.compare(xref_at, 5, "xref\n"), 0);
    std::istringstream xref(bytes.substr(xref_at + 5));
    std::size_t first = 0;
    std::size_t count = 0;
    xref >> first >> count;
    ASSERT_EQ(first, 0u);
    EXPECT_NE(bytes.find("/Size " + std::to_string(count) + " "), std::string::npos);

    // The entries begin after the line with the first object number and the count.
    const std::size_t table = bytes.find('\n', xref_at + 5) + 1;
    ASSERT_EQ(bytes.compare(table, 20, "0000000000 65535 f\r\n"), 0);
    for (std::size_t obj = 1; obj < count; ++obj) {
      // Entries are 20 bytes each, so object 3 is found 60 bytes into the table.
      const std::string entry = bytes.substr(table + 20 * obj, 20);
      ASSERT_EQ(entry.substr(10), " 00000 n\r\n") << "entry of object " << obj;
      const std::size_t offset = std::stoull(entry.substr(0, 10));
      const std::string head = std::to_string(obj) + " 0 obj\n";
      ASSERT_EQ(bytes.compare(offset, head.size(), head), 0) << "object " << obj;
    }

    std::size_t streams = 0;
    for (std::size_t at = bytes.find("/Length "); at != std::string::npos && at < xref_at;
         at = bytes.find("/Length ", at + 1)) {
      const std::size_t length = std::stoull(bytes.substr(at + 8, 20));
      // /Length is the last dictionary entry, so the next match is the end of this dictionary, and
      // 10 characters further the data begins.
      const std::size_t data = bytes.find(">>\nstream\n", at) + 10;
      ASSERT_EQ(bytes.compare(data + length, 11, "\nendstream\n"), 0) << "stream at " << at;
      at = data + length;  // pixel data may contain "/Length " by chance
      ++streams;
    }
    // Four logos, then a content stream and a scan per page.
    EXPECT_EQ(streams, 4 + 2 * c.pages);
  }
}

TEST_F(BenchPdfTest, SameOptionsGiveSameBytesCloseToTheTarget) {
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE(Label(c));
    const std::string a = ReadAll(Write({c.pages, c.target_mb}, "a.pdf"));
    const std::string b = ReadAll(Write({c.pages, c.target_mb}, "b.pdf"));
    // Comparing inside EXPECT_TRUE keeps a failure from printing both files.
    EXPECT_TRUE(a == b);
    auto plan = PlanBenchPdf({c.pages, c.target_mb});
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(BenchPdfSize(*plan), a.size());
    // The scan height changes by whole rows on all pages at once, so the target cannot be met
    // exactly; 2 percent leaves room for that.
    EXPECT_NEAR(static_cast<double>(a.size()), c.target_mb * 1e6, c.target_mb * 1e6 * 0.02);
  }
  const std::string other = ReadAll(Write({37, 0.5, 1234}, "c.pdf"));
  EXPECT_FALSE(other == ReadAll(Write({37, 0.5}, "d.pdf"))) << "the seed must matter";
}

TEST(BenchPdfPlanTest, RejectsEmptyDocumentsAndBadTargets) {
  EXPECT_FALSE(PlanBenchPdf({0, 100}).has_value());
  EXPECT_FALSE(PlanBenchPdf({10, 0}).has_value());
  EXPECT_FALSE(PlanBenchPdf({10, -5}).has_value());
  // NaN is neither above nor below zero, so a plain check for values <= 0 would let it through.
  EXPECT_FALSE(PlanBenchPdf({10, NAN}).has_value());
}

// The benchmark is only worth its name when the full-size file exercises every way a
// page gets its boxes: own, from its run node, from a group, from the root, with bleed,
// turned, written corner-reversed, with an art box.
TEST(BenchPdfPlanTest, FullSizePlanMixesPapersRunsAndBoxPlacements) {
  // The default seed is fixed, so this plan is the same in each run. A failure after a change to
  // the planner's draws means the mix lost a case, not that the test is flaky.
  auto plan = PlanBenchPdf({});
  ASSERT_TRUE(plan.has_value());
  ASSERT_EQ(plan->pages.size(), 10000u);

  std::size_t next = 0;
  std::set<std::size_t> papers;
  std::set<Placement> placements;
  std::set<std::string> inherited_from;  // "group" or "root"
  bool prepress = false;
  for (std::size_t g = 0; g < plan->groups.size(); ++g) {
    const GroupPlan& group = plan->groups[g];
    SCOPED_TRACE("group " + std::to_string(g));
    EXPECT_GE(group.run_count, 1u);
    EXPECT_LE(group.run_count, kRunsPerGroup);
    for (std::size_t r = group.first_run; r < group.first_run + group.run_count; ++r) {
      const RunPlan& run = plan->runs[r];
      // Runs must follow each other without gaps or overlaps; with the sum checked after the loop,
      // this shows that each page belongs to exactly one run.
      EXPECT_EQ(run.first_page, next) << "run " << r;
      EXPECT_GE(run.page_count, 1u) << "run " << r;
      EXPECT_LE(run.page_count, 50u) << "run " << r;
      next += run.page_count;
      papers.insert(run.paper);
      placements.insert(run.placement);
      prepress = prepress || run.prepress;
      if (run.placement == Placement::kInherited) {
        // A bare run takes the group's MediaBox if there is one and the root's otherwise; both
        // cases must occur.
        inherited_from.insert(group.node.media ? "group" : "root");
      }
    }
  }
  EXPECT_EQ(next, plan->pages.size());
  EXPECT_EQ(papers.size(), Papers().size());
  EXPECT_EQ(placements.size(), 4u);
  EXPECT_EQ(inherited_from.size(), 2u);
  EXPECT_TRUE(prepress);

  std::size_t art = 0;
  std::size_t reversed = 0;
  std::size_t turned = 0;
  for (const BoxSet& page : EffectiveBoxes(*plan)) {
    ASSERT_TRUE(page.media.has_value());
    art += page.art ? 1 : 0;
    reversed += page.media->x1 > page.media->x2 ? 1 : 0;
    // An absent rotation compares unequal to 90, so it is not counted.
    turned += page.rotate == 90 ? 1 : 0;
  }
  EXPECT_GT(art, 0u);
  EXPECT_GT(reversed, 0u);
  EXPECT_GT(turned, 0u);
}

/// One page's boxes as pdfinfo prints them: lower-left corner first, each box that the
/// page lacks replaced by the box it defaults to.
std::map<std::string, Box> ExpectedByReader(const BoxSet& b) {
  auto norm = [](const Box& x) {
    return Box{std::min(x.x1, x.x2), std::min(x.y1, x.y2), std::max(x.x1, x.x2),
               std::max(x.y1, x.y2)};
  };
  const Box media = norm(*b.media);
  // The defaults chain: a missing TrimBox, BleedBox or ArtBox becomes the CropBox, and a missing
  // CropBox the MediaBox. The MediaBox itself must be present.
  const Box crop = b.crop ? norm(*b.crop) : media;
  return {{"MediaBox", media},
          {"CropBox", crop},
          {"TrimBox", b.trim ? norm(*b.trim) : crop},
          {"BleedBox", b.bleed ? norm(*b.bleed) : crop},
          {"ArtBox", b.art ? norm(*b.art) : crop}};
}

// An independent reader must see the inherited and own boxes the plan promises.
TEST_F(BenchPdfTest, PdfinfoReadsThePlannedBoxes) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo is not installed";
  // The page count appears again in the command line and in the totals at the end, so they must
  // change together.
  const BenchPdfOptions options{2000, 4};
  auto plan = PlanBenchPdf(options);
  ASSERT_TRUE(plan.has_value());
  // The sample must hold runs that take their MediaBox from a group node.
  bool from_group = false;
  for (const GroupPlan& group : plan->groups) {
    for (std::size_t r = group.first_run; r < group.first_run + group.run_count; ++r) {
      from_group = from_group || (group.node.media.has_value() &&
                                  plan->runs[r].placement == Placement::kInherited);
    }
  }
  ASSERT_TRUE(from_group);
  const std::string path = Write(options, "boxes.pdf");
  std::istringstream out(
      RunCommand("pdfinfo -box -f 1 -l 2000 '" + path + "' 2>&1"));

  const std::vector<BoxSet> effective = EffectiveBoxes(*plan);
  std::size_t boxes_seen = 0;
  std::size_t rotations_seen = 0;
  std::string line;
  while (std::getline(out, line)) {
    std::istringstream fields(line);
    std::string word;
    std::size_t page = 0;
    std::string what;
    // Page lines look like "Page 1 MediaBox: ..." with the numbers after the label. On other lines
    // the second word is no number, which leaves `page` at 0 and skips them below.
    fields >> word >> page >> what;
    if (word == "Pages:") {
      EXPECT_EQ(page, 2000u) << line;
    }
    if (word != "Page" || page == 0 || page > effective.size()) continue;
    SCOPED_TRACE(line);
    if (what == "rot:") {
      int rot = -1;
      fields >> rot;
      // A page without /Rotate is reported as 0.
      EXPECT_EQ(rot, effective[page - 1].rotate.value_or(0));
      ++rotations_seen;
      continue;
    }
    if (what.empty() || what.back() != ':') continue;
    what.pop_back();
    const auto expected = ExpectedByReader(effective[page - 1]);
    const auto it = expected.find(what);
    // Skips labels that are not boxes, such as the page size.
    if (it == expected.end()) continue;
    Box got;
    fields >> got.x1 >> got.y1 >> got.x2 >> got.y2;
    // pdfinfo prints two decimals, so a value may be off by up to 0.005 from rounding.
    EXPECT_NEAR(got.x1, it->second.x1, 0.006);
    EXPECT_NEAR(got.y1, it->second.y1, 0.006);
    EXPECT_NEAR(got.x2, it->second.x2, 0.006);
    EXPECT_NEAR(got.y2, it->second.y2, 0.006);
    ++boxes_seen;
  }
  // Five boxes per page. Without these totals the test would pass if no line had been recognised.
  EXPECT_EQ(boxes_seen, 5u * 2000u);
  EXPECT_EQ(rotations_seen, 2000u);
}

TEST_F(BenchPdfTest, QpdfCheckFindsNoDamage) {
  if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const std::string path = Write({300, 3}, "check.pdf");
  // The echo adds qpdf's exit status to the captured text, where the last check looks for it.
  const std::string out = RunCommand("qpdf --check '" + path + "' 2>&1; echo status=$?");
  EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
  EXPECT_NE(out.find("status=0"), std::string::npos) << out;
}

}  // namespace
}  // namespace bench_pdf_test
}  // namespace bench
