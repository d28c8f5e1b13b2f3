#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "pdf/page_boxes.h"

namespace pdf {

// Colour or black and white, page by page, from each page's drawing instructions (no
// rendering): a page is colour when something it paints inside its visible box shows a
// colour whose channels, taken to RGB, differ by more than the tolerance. What counts as
// painting and how each colour space is read is told in color_walk.h, color_space.h and
// color_image.h.

struct ColorOptions {
  double Tolerance = 0.05;  ///< a fraction of full scale; black, white and greys are neutral
};

/// The verdict on one page.
struct PageColor {
  bool Color = false;
  /// Why the page could not be read (a broken content stream, say); such a page counts as
  /// colour, as nothing shows it is not. Empty when the page was read.
  std::string Problem;
};

/// A document read once for both the boundaries of its pages and their colour. Opening
/// reads the page tree as ReadPageBoundaries does (the same pages, the same boundaries,
/// the same errors) and notes what judging each page needs; JudgePages then reads each
/// page through the library in turn and lets it go, so memory stays close to what the
/// boundaries alone take.
class PageColorReader {
 public:
  PageColorReader(PageColorReader&&) noexcept;
  PageColorReader& operator=(PageColorReader&&) noexcept;
  ~PageColorReader();

  /// The boundaries of every page, in page order.
  const std::vector<PageBoundaries>& Boundaries() const;

  /// The verdict on every page, as DetectPageColors gives them. Call it once.
  base::Result<std::vector<PageColor>> JudgePages(const std::function<void()>& pageDone = {});

  struct Document;  ///< the open document and the pages noted on the walk
  explicit PageColorReader(std::unique_ptr<Document> doc);  ///< see OpenPageColorReader

 private:
  base::Result<std::vector<PageColor>> judgeEach(const std::function<void()>& pageDone);

  std::unique_ptr<Document> doc_;
};

/// Opens `input` and walks its page tree. Errors: as ReadPageBoundaries (the library's
/// message alone, or "out of memory").
base::Result<PageColorReader> OpenPageColorReader(InputFile& input, const ColorOptions& options);

/// The verdict on every page of `input`, in the order of the page list every other reader
/// uses. `pageDone` (when given) is called after each page. A page that cannot be read is
/// a verdict with its Problem, never an error. Errors: the file cannot be opened or its
/// page list read (the library's message alone).
base::Result<std::vector<PageColor>> DetectPageColors(InputFile& input, const ColorOptions& options,
                                                     const std::function<void()>& pageDone = {});

}  // namespace pdf
