#include "pdf/page_color.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <qpdf/QPDF.hh>

#include "pdf/color_walk.h"
#include "pdf/file_source.h"
#include "pdf/library_error.h"
#include "pdf/page_tree.h"

namespace pdf {
namespace {

// One page to judge, as the page-tree walk found it.
struct PageToJudge {
  QPDFObjectHandle page = QPDFObjectHandle::newNull();
  std::optional<Rect> visible;
  bool ownResources = false;
  QPDFObjGen resourcesFrom;  ///< the /Pages node the page inherits /Resources from
};

QPDFObjectHandle valueOrNull(const std::optional<QPDFObjectHandle>& own,
                             const std::optional<QPDFObjectHandle>& inherited) {
  if (own) return *own;
  if (inherited) return *inherited;
  return QPDFObjectHandle::newNull();
}

// The page with what it inherits, read when its turn comes: the page dictionary is read
// through the library only now.
PageDrawing drawing(QPDF& pdf, const PageToJudge& p) {
  PageDrawing out;
  out.Page = p.page;
  out.Visible = p.visible;
  if (p.ownResources) {
    out.Resources = QPDFObjectHandle(p.page).getKey("/Resources");
  } else if (p.resourcesFrom.isIndirect()) {
    out.Resources = pdf.getObject(p.resourcesFrom).getKey("/Resources");
  }
  return out;
}

}  // namespace

base::Result<std::vector<PageColor>> DetectPageColors(InputFile& input, const ColorOptions& options,
                                                     const std::function<void()>& pageDone) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    auto source = std::make_shared<FileSource>(input.path, input.file.get());
    pdf.processInputSource(source);
    // The tree is skimmed as the report reads it (the same pages), and each page is read
    // through the library only when it is judged.
    std::vector<PageToJudge> pages;
    std::map<QPDFObjGen, int> listings;
    WalkPageTree(pdf, NodeReading::Skim, source, [&](const WalkedPage& w) {
      PageToJudge p;
      p.page = w.Page;
      p.visible = VisibleBox(valueOrNull(w.Own.MediaBox, w.Inherited.MediaBox),
                             valueOrNull(w.Own.CropBox, w.Inherited.CropBox));
      p.ownResources = w.Own.HasResources;
      p.resourcesFrom = w.From.Resources;
      if (w.Page.isIndirect()) ++listings[w.Page.getObjGen()];
      pages.push_back(std::move(p));
    });
    std::vector<PageColor> out;
    out.reserve(pages.size());
    ColorCache cache;
    for (const PageToJudge& page : pages) {
      PageColor verdict;
      try {
        verdict.Color = PageIsColor(pdf, drawing(pdf, page), options.Tolerance, cache);
      } catch (...) {
        verdict.Color = true;
        verdict.Problem = CurrentExceptionText();
        if (verdict.Problem.empty()) verdict.Problem = "drawing instructions cannot be read";
      }
      pdf.getWarnings();  // repaired damage is not this reader's to report
      // The library keeps every object it has read until the document closes; a page
      // listed once is not read again, so its dictionary (and a direct /Resources in it)
      // is let go here. Nothing is written from this document.
      if (page.page.isIndirect() && listings[page.page.getObjGen()] == 1) {
        pdf.replaceObject(page.page.getObjGen(), QPDFObjectHandle::newNull());
      }
      out.push_back(std::move(verdict));
      if (pageDone) pageDone();
    }
    return out;
  } catch (...) {
    return base::Fail(CurrentExceptionText());
  }
}

}  // namespace pdf
