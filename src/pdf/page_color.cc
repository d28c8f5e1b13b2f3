#include "pdf/page_color.h"

#include <memory>
#include <utility>

#include <qpdf/QPDF.hh>

#include "pdf/color_walk.h"
#include "pdf/file_source.h"
#include "pdf/library_error.h"
#include "pdf/page_list.h"

namespace pdf {

base::Result<std::vector<PageColor>> DetectPageColors(InputFile& input, const ColorOptions& options,
                                                     const std::function<void()>& pageDone) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processInputSource(std::make_shared<FileSource>(input.path, input.file.get()));
    std::vector<ListedPage> pages = ListPages(pdf);
    std::vector<PageColor> out;
    out.reserve(pages.size());
    ColorCache cache;
    for (const ListedPage& page : pages) {
      PageColor verdict;
      try {
        verdict.Color = PageIsColor(pdf, page, options.Tolerance, cache);
      } catch (...) {
        verdict.Color = true;
        verdict.Problem = CurrentExceptionText();
        if (verdict.Problem.empty()) verdict.Problem = "drawing instructions cannot be read";
      }
      pdf.getWarnings();  // repaired damage is not this reader's to report
      out.push_back(std::move(verdict));
      if (pageDone) pageDone();
    }
    return out;
  } catch (...) {
    return base::Fail(CurrentExceptionText());
  }
}

}  // namespace pdf
