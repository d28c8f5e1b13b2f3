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

/// `count` pages in runs of `run` A4 pages and `run` A3 pages, A4 first, each with a
/// content stream of its own of about `pageBytes` bytes (text lines): a file that splits
/// into many outputs and whose bytes are spread over all its pages.
std::string PageRunsPdf(int64_t count, int64_t run, int64_t pageBytes);

/// A page tree `levels` deep: each /Pages node lists the next node and one page (runs of
/// ten A4 and ten A3 pages), so the file has `levels` pages at depths 1 to `levels`.
std::string DeepPageTreePdf(int64_t levels);

/// An A4 page with `count` link annotations, each leading to the second page, an A3.
std::string ManyAnnotationsPdf(int64_t count);

/// How the object stream of ObjectStreamPagePdf is written.
enum class ObjectStreamKind {
  kPlain,      ///< as the standard has it: readable by every reader
  kHugeCount,  ///< claiming /N 2147483647 objects while it holds one
  kNested,     ///< itself stored inside another object stream, which the standard forbids
};

/// Two pages, an A4 and an A3 (the A3 stored in an object stream written as `kind` says),
/// with a cross-reference stream.
std::string ObjectStreamPagePdf(ObjectStreamKind kind);

/// An A4 and an A3 page with a font dictionary listed between them in /Kids (/Count 2):
/// a dictionary that is no page where a page belongs.
std::string KidsNotPagesPdf();

/// Ten A4 pages and a flat outline of `entries` items, item i leading to page i mod 10
/// (an /XYZ view at a height of its own) and titled "Entry i".
std::string FlatOutlinePdf(int64_t entries);

/// Ten A4 pages and an outline of `times` top-level items ("Item i", leading to page
/// i mod 10) that all open the same subtree: "Part" (page 1) with "Section 1" and
/// "Section 2" beneath (pages 2 and 3). The subtree's nodes name the first item as their
/// parent.
std::string RepeatedSubtreeOutlinePdf(int64_t times);

}  // namespace pdf::testing
