#include "pdf/page_color.h"

#include <memory>
#include <optional>
#include <set>
#include <utility>

#include <qpdf/QPDF.hh>

#include "base/out_of_memory.h"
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

struct PageColorReader::Document {
  QPDF pdf;
  std::shared_ptr<FileSource> source;
  ColorOptions options;
  std::vector<PageToJudge> pages;
  std::vector<PageBoundaries> boundaries;  ///< filled when asked for
  std::set<QPDFObjGen> repeated;           ///< page objects listed more than once
};

namespace {

// Opens the document and walks its page tree once, noting each page to judge and, with
// `withBoundaries`, its boundaries.
base::Result<std::unique_ptr<PageColorReader::Document>> openDocument(InputFile& input,
                                                                      const ColorOptions& options,
                                                                      bool withBoundaries) {
  try {
    auto doc = std::make_unique<PageColorReader::Document>();
    QPDF& pdf = doc->pdf;
    // Repaired damage is kept as data, never printed: the logger behind the default is
    // shared by the whole process.
    pdf.setSuppressWarnings(true);
    doc->options = options;
    doc->source = std::make_shared<FileSource>(input.path, input.file.get());
    pdf.processInputSource(doc->source);
    // The tree is skimmed as the report reads it (the same pages), and each page is read
    // through the library only when it is judged.
    WalkPageTree(pdf, NodeReading::Skim, doc->source, [&](const WalkedPage& w) {
      if (withBoundaries) doc->boundaries.push_back(BoundariesOf(w));
      PageToJudge p;
      p.page = w.Page;
      p.visible = VisibleBox(valueOrNull(w.Own.MediaBox, w.Inherited.MediaBox),
                             valueOrNull(w.Own.CropBox, w.Inherited.CropBox));
      p.ownResources = w.Own.HasResources;
      p.resourcesFrom = w.From.Resources;
      if (w.Repeated) doc->repeated.insert(w.Page.getObjGen());
      doc->pages.push_back(std::move(p));
    });
    pdf.getWarnings();  // repaired damage is not this reader's to report
    // Pages the library left out for want of memory would be missing from the boundaries.
    if (withBoundaries && base::OutOfMemory()) return base::Fail("out of memory");
    return doc;
  } catch (...) {
    return base::Fail(CurrentExceptionText());
  }
}

}  // namespace

PageColorReader::PageColorReader(std::unique_ptr<Document> doc) : doc_(std::move(doc)) {}
PageColorReader::PageColorReader(PageColorReader&&) noexcept = default;
PageColorReader& PageColorReader::operator=(PageColorReader&&) noexcept = default;
PageColorReader::~PageColorReader() = default;

const std::vector<PageBoundaries>& PageColorReader::Boundaries() const { return doc_->boundaries; }

base::Result<std::vector<PageColor>> PageColorReader::JudgePages(
    const std::function<void()>& pageDone) {
  try {
    QPDF& pdf = doc_->pdf;
    std::vector<PageColor> out;
    out.reserve(doc_->pages.size());
    ColorCache cache;
    for (const PageToJudge& page : doc_->pages) {
      PageColor verdict;
      try {
        verdict.Color = PageIsColor(pdf, drawing(pdf, page), doc_->options.Tolerance, cache);
      } catch (...) {
        verdict.Color = true;
        verdict.Problem = CurrentExceptionText();
        if (verdict.Problem.empty()) verdict.Problem = "drawing instructions cannot be read";
      }
      pdf.getWarnings();  // repaired damage is not this reader's to report
      // The library keeps every object it has read until the document closes; a page
      // listed once is not read again, so its dictionary (and a direct /Resources in it)
      // is let go here. Nothing is written from this document.
      if (page.page.isIndirect() && !doc_->repeated.contains(page.page.getObjGen())) {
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

base::Result<PageColorReader> OpenPageColorReader(InputFile& input, const ColorOptions& options) {
  auto doc = openDocument(input, options, true);
  if (!doc) return std::unexpected(std::move(doc.error()));
  return PageColorReader(std::move(*doc));
}

base::Result<std::vector<PageColor>> DetectPageColors(InputFile& input, const ColorOptions& options,
                                                     const std::function<void()>& pageDone) {
  auto doc = openDocument(input, options, false);
  if (!doc) return std::unexpected(std::move(doc.error()));
  return PageColorReader(std::move(*doc)).JudgePages(pageDone);
}

}  // namespace pdf
