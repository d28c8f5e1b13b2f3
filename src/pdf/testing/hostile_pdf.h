#pragma once

#include <cstdint>
#include <string>

namespace pdf::testing {

// PDFs with a hostile structure, written byte by byte (no library involved) so that a
// test can make them at any size in a moment: structures that are legal or nearly so but
// far outside what producers write.

/// Two pages, an A4 and an A3, sharing one /Resources whose form XObject draws a form
/// that draws a form..., `levels` forms deep.
std::string DeepFormsPdf(int64_t levels);

/// Two pages, an A4 and an A3, sharing one /Resources whose /Properties lead into a chain
/// of `levels` dictionaries, each naming the next by /Next.
std::string DeepDictionariesPdf(int64_t levels);

/// One A4 page with a line of text, listed `times` times in the /Kids of the page tree.
std::string RepeatedPagePdf(int64_t times);

/// `count` distinct A4 pages like the one of RepeatedPagePdf, sharing nothing: the
/// yardstick a repeated page is measured against.
std::string DistinctPagesPdf(int64_t count);

/// Ten A4 pages and a flat outline of `entries` items, item i leading to page i mod 10
/// (an /XYZ view at a height of its own) and titled "Entry i".
std::string FlatOutlinePdf(int64_t entries);

/// Ten A4 pages and an outline of `times` top-level items ("Item i", leading to page
/// i mod 10) that all open the same subtree: "Part" (page 1) with "Section 1" and
/// "Section 2" beneath (pages 2 and 3). The subtree's nodes name the first item as their
/// parent.
std::string RepeatedSubtreeOutlinePdf(int64_t times);

}  // namespace pdf::testing
