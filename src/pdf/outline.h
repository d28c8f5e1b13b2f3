#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace pdf {

/// One entry of a document outline (bookmark) to write: plain data, built by callers
/// without the library.
struct OutlineItem {
  std::string Title;  ///< UTF-8; written as PDFDocEncoding where it suffices, else UTF-16BE
  int64_t Page = 1;   ///< 1-based page the entry leads to, shown to fit the window
  bool Bold = false;
  bool Italic = false;
  bool Colored = true;                  ///< false: no colour entry (the viewer's own)
  double Red = 0, Green = 0, Blue = 0;  ///< colour, each 0..1, when Colored
  std::vector<OutlineItem> Children;
};

/// Reads the PDF at `input` and writes it with `items` as its whole outline (any outline
/// it had is replaced) to `output`, or over `input` when `output` is empty or the same
/// path. Top-level entries are open. The target appears only when complete; on failure
/// it is unchanged. Refuses page numbers outside the document and, among siblings, first
/// pages that go backwards, or a first child before its parent's page.
base::Result<void> AddOutline(const std::string& input, const std::string& output,
                              const std::vector<OutlineItem>& items);

}  // namespace pdf
