#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "pdf/page_boxes.h"

namespace pdf::testing {

/// One node of the page tree of a test PDF: a page, or (with `IsPages`) an intermediate
/// /Pages node whose MediaBox, CropBox and Rotate its kids inherit.
struct Node {
  bool IsPages = false;
  std::vector<Node> Kids;              ///< only for /Pages nodes
  std::optional<Rect> MediaBox;        ///< written exactly as given (corners not reordered)
  std::optional<Rect> CropBox;
  std::optional<Rect> TrimBox;
  std::optional<Rect> BleedBox;
  std::optional<Rect> ArtBox;
  std::optional<int> Rotate;
  std::optional<double> UserUnit;
  bool IndirectBoxes = false;          ///< write box arrays (and their numbers) as indirect objects
  std::string Text;                    ///< a line of text drawn on the page, if any
};

/// A page with the given media box.
Node Page(Rect media);

/// A /Pages node with the given kids.
Node Pages(std::vector<Node> kids);

/// The bytes of a PDF whose root page tree node is `root` (a /Pages node). The output is
/// byte-identical for the same input (static IDs, no timestamps).
std::string BuildPdf(const Node& root);

/// Writes BuildPdf(root) to `path`.
base::Result<void> WritePdf(const Node& root, const std::string& path);

}  // namespace pdf::testing
