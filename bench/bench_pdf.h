#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

/// The benchmark input: a large PDF written by hand, byte for byte the same for the same
/// options, so timings taken on different days and machines measure the same file.
///
/// The document looks like a print shop's day of work: pages of text and a scanned
/// picture each, in runs of 1 to 50 pages of one paper size, with the page boxes spread
/// over the page tree the ways real producers spread them. The page tree is three levels
/// deep under the root: root -> groups of up to kRunsPerGroup runs -> one node per run ->
/// the run's pages. MediaBox and CropBox are written on the run node for some runs, on
/// every page for others, split between the two for others, and left out entirely for
/// runs that take the MediaBox of their group or of the root. Prepress runs carry bleed:
/// their MediaBox is larger than the paper and CropBox = TrimBox = the paper.
namespace bench {

/// A page box in PDF points as written: (x1, y1) are the first two numbers of the array,
/// (x2, y2) the last two; a few boxes are written upper-right corner first.
struct Box {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
};

/// How a run spreads its MediaBox and CropBox over the page tree.
enum class Placement {
  kOnRunNode,          ///< both on the run's Pages node, pages carry none
  kOnPages,            ///< both on every page
  kMediaNodeCropPage,  ///< MediaBox on the run node, CropBox on every page
  kInherited,          ///< none in the run: MediaBox comes from the group or the root
};

/// One paper size the generator uses, in points (width x height as the page shows it).
struct Paper {
  std::string_view name;
  double width_pt = 0;
  double height_pt = 0;
};

/// The papers, in a fixed order; RunPlan::paper indexes this list.
const std::vector<Paper>& Papers();

/// The boxes written into one dictionary (a page or a Pages node); absent ones are left out.
struct BoxSet {
  std::optional<Box> media;
  std::optional<Box> crop;
  std::optional<Box> trim;
  std::optional<Box> bleed;
  std::optional<Box> art;
  std::optional<int> rotate;
};

/// A run of consecutive pages of one paper.
struct RunPlan {
  std::size_t first_page = 0;  ///< 0-based index into BenchPdfPlan::pages
  std::size_t page_count = 0;
  std::size_t paper = 0;
  Placement placement = Placement::kOnRunNode;
  bool prepress = false;  ///< MediaBox grown by the bleed, CropBox/TrimBox = the paper
  BoxSet node;            ///< what the run's Pages node carries
};

/// A Pages node between the root and the run nodes.
struct GroupPlan {
  std::size_t first_run = 0;
  std::size_t run_count = 0;
  BoxSet node;  ///< some groups carry a MediaBox their bare runs inherit
};

/// Everything the writer needs, decided before a byte is written.
struct BenchPdfPlan {
  std::uint64_t seed = 0;
  BoxSet root;  ///< the root Pages node carries an A4 MediaBox
  std::vector<GroupPlan> groups;
  std::vector<RunPlan> runs;
  std::vector<BoxSet> pages;  ///< the boxes each page dictionary carries itself
  int image_width = 1;        ///< per-page scan, DeviceRGB, 8 bits, uncompressed
  int image_height = 1;
};

/// Options of one generated file.
struct BenchPdfOptions {
  std::size_t pages = 10000;
  double target_mb = 100;  ///< total file size in units of 1,000,000 bytes
  std::uint64_t seed = 0x5EE75027;
};

/// Max runs under one group node.
inline constexpr std::size_t kRunsPerGroup = 16;

/// Plans a file: runs, placements and boxes from a fixed-seed generator, then the size of
/// the per-page scans chosen so the whole file comes close to `target_mb`. Errors when
/// there are no pages or the target is not a positive number.
base::Result<BenchPdfPlan> PlanBenchPdf(const BenchPdfOptions& options);

/// The boxes a conforming reader must report for each page, in page order: MediaBox,
/// CropBox and Rotate with inheritance from the page tree applied, the other boxes only
/// where the page has its own. Corners are as written.
std::vector<BoxSet> EffectiveBoxes(const BenchPdfPlan& plan);

/// Writes the planned file to `out` from its start. Error text: the system's message.
base::Result<void> WriteBenchPdf(const BenchPdfPlan& plan, std::FILE* out);

/// The size in bytes WriteBenchPdf produces for `plan`, found without writing anything.
std::uint64_t BenchPdfSize(const BenchPdfPlan& plan);

}  // namespace bench
