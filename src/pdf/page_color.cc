#include "pdf/page_color.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QUtil.hh>

#include "base/out_of_memory.h"
#include "pdf/annotation_flags.h"
#include "pdf/color_walk.h"
#include "pdf/copy_depth.h"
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
  std::optional<NodeEntries::ValueOffsets> skimmedAt;  ///< see NodeEntries::SkimmedAt
};

// The resources a page inherits, or null.
QPDFObjectHandle inheritedResources(QPDF& pdf, const PageToJudge& p) {
  if (p.ownResources || !p.resourcesFrom.isIndirect()) return QPDFObjectHandle::newNull();
  return pdf.getObject(p.resourcesFrom).getKey("/Resources");
}

// The page with what it inherits, read when its turn comes: the page dictionary is read
// through the library only now.
PageDrawing drawing(QPDF& pdf, const PageToJudge& p) {
  PageDrawing out;
  QPDFObjectHandle page = p.page;
  out.Contents = page.getKey("/Contents");
  out.Annots = page.getKey("/Annots");
  out.Visible = p.visible;
  out.Resources = p.ownResources ? page.getKey("/Resources") : inheritedResources(pdf, p);
  return out;
}

// The same for a page the walk skimmed, with only the values judging needs parsed from
// where the skim found them: the library neither reads the whole page dictionary again
// nor keeps it, which is most of what judging a plain page costs. Nothing when the file
// is encrypted (its strings are decrypted object by object) or a value does not parse
// cleanly; the library then reads the page.
std::optional<PageDrawing> skimmedDrawing(QPDF& pdf, const std::shared_ptr<InputSource>& file,
                                          QPDFTokenizer& tokenizer, const PageToJudge& p) {
  if (!p.skimmedAt || pdf.isEncrypted()) return std::nullopt;
  try {
    const size_t warnings = pdf.numWarnings();
    auto valueAt = [&](qpdf_offset_t at) {
      if (at < 0) return QPDFObjectHandle::newNull();
      // The parser reads "N G R" standing alone as the number N: a reference is read here.
      file->seek(at, SEEK_SET);
      QPDFTokenizer::Token object = tokenizer.readToken(file, "page", true);
      if (object.getType() == QPDFTokenizer::tt_integer) {
        QPDFTokenizer::Token generation = tokenizer.readToken(file, "page", true);
        QPDFTokenizer::Token r = tokenizer.readToken(file, "page", true);
        if (generation.getType() == QPDFTokenizer::tt_integer && r.isWord("R")) {
          const int id = QUtil::string_to_int(object.getValue().c_str());
          const int gen = QUtil::string_to_int(generation.getValue().c_str());
          if (id <= 0 || gen < 0) throw std::runtime_error("not a reference");
          return pdf.getObject(id, gen);
        }
      }
      file->seek(at, SEEK_SET);
      bool empty = false;
      return QPDFObjectHandle::parse(file, "page", tokenizer, empty, nullptr, &pdf);
    };
    PageDrawing out;
    out.Contents = valueAt(p.skimmedAt->Contents);
    out.Annots = valueAt(p.skimmedAt->Annots);
    if (p.ownResources) out.Resources = valueAt(p.skimmedAt->Resources);
    if (pdf.numWarnings() != warnings) return std::nullopt;
    if (!p.ownResources) out.Resources = inheritedResources(pdf, p);
    out.Visible = p.visible;
    return out;
  } catch (...) {
    return std::nullopt;
  }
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

// Room for as many pages as the top node's /Count says, so that the lists are not moved
// and grown page by page: a large part of the walk's cost on a big file. A /Count is
// only a claim, so no more is reserved than the file could hold (every page takes some
// bytes of it), and a /Count given by reference is not read before the walk reads it.
void reservePages(QPDF& pdf, InputSource& file, PageColorReader::Document& doc,
                  bool withBoundaries) {
  QPDFObjectHandle pages = pdf.getRoot().getKey("/Pages");
  if (!pages.isDictionary()) return;
  QPDFObjectHandle count = pages.getKey("/Count");
  if (count.isIndirect() || !count.isInteger()) return;
  file.seek(0, SEEK_END);
  const long long most = file.tell() / 16;
  const long long claimed = count.getIntValue();
  if (claimed <= 0) return;
  const auto n = static_cast<size_t>(std::min(claimed, most));
  doc.pages.reserve(n);
  if (withBoundaries) doc.boundaries.reserve(n);
}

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
    reservePages(pdf, *doc->source, *doc, withBoundaries);
    // The tree is skimmed as the report reads it (the same pages), and each page is read
    // through the library only when it is judged.
    WalkPageTree(pdf, NodeReading::Skim, doc->source, [&](const WalkedPage& w) {
      PageBoundaries boundaries = BoundariesOf(w);
      PageToJudge p;
      p.page = w.Page;
      p.visible = VisibleBox(boundaries.MediaBox, boundaries.CropBox);
      p.ownResources = w.Own.HasResources;
      p.resourcesFrom = w.From.Resources;
      p.skimmedAt = w.Own.SkimmedAt;
      if (withBoundaries) doc->boundaries.push_back(boundaries);
      if (w.Repeated) doc->repeated.insert(w.Page.getObjGen());
      doc->pages.push_back(std::move(p));
    });
    pdf.getWarnings();  // repaired damage is not this reader's to report
    // Pages the library left out for want of memory would be missing from the boundaries.
    if (withBoundaries && base::OutOfMemory()) return base::Fail("out of memory");
    // So would pages read from a file that changed meanwhile.
    if (auto same = doc->source->CheckUnchanged(); !same) return std::unexpected(same.error());
    return doc;
  } catch (...) {
    return base::Fail(CurrentUnreadableText(input.path));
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
  // Forms nest as deep as the library's own walks go: the pages are judged on a stack
  // that holds that, and the walk stops with a problem where half of it is used.
  return OnLibraryStack<std::vector<PageColor>>([&] { return judgeEach(pageDone); });
}

base::Result<std::vector<PageColor>> PageColorReader::judgeEach(const std::function<void()>& pageDone) {
  try {
    QPDF& pdf = doc_->pdf;
    std::vector<PageColor> out;
    out.reserve(doc_->pages.size());
    ColorCache cache;
    cache.stackBase = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    cache.stackBudget = kLibraryStackBytes / 2;
    QPDFTokenizer tokenizer;
    // The cross-reference table is read when a page first lists annotations, and again
    // after the library repaired anything (it may have rebuilt the table).
    std::optional<std::map<QPDFObjGen, QPDFXRefEntry>> xref;
    QPDFTokenizer annotationTokenizer;
    cache.annotationFlags = [&](QPDFObjGen id) -> std::optional<int> {
      if (!xref) xref = pdf.getXRefTable();
      return SkimAnnotationFlags(doc_->source, annotationTokenizer, *xref, id);
    };
    for (const PageToJudge& page : doc_->pages) {
      PageColor verdict;
      bool skimmed = false;
      try {
        std::optional<PageDrawing> fast = skimmedDrawing(pdf, doc_->source, tokenizer, page);
        skimmed = fast.has_value();
        verdict.Color = PageIsColor(pdf, skimmed ? *fast : drawing(pdf, page),
                                    doc_->options.Tolerance, cache);
      } catch (...) {
        verdict.Color = true;
        verdict.Problem = CurrentExceptionText();
        if (verdict.Problem.empty()) verdict.Problem = "drawing instructions cannot be read";
      }
      if (pdf.numWarnings() != 0) xref.reset();
      pdf.getWarnings();  // repaired damage is not this reader's to report
      // The library keeps every object it has read until the document closes; a page
      // listed once is not read again, so its dictionary (and a direct /Resources in it)
      // is let go here. Nothing is written from this document.
      if (!skimmed && page.page.isIndirect() && !doc_->repeated.contains(page.page.getObjGen())) {
        pdf.replaceObject(page.page.getObjGen(), QPDFObjectHandle::newNull());
      }
      // So are the annotations that print nothing (a page of links holds hundreds): a
      // page that lists one again skips its null as it skipped the annotation.
      for (const QPDFObjGen& annot : cache.unprinted) {
        pdf.replaceObject(annot, QPDFObjectHandle::newNull());
      }
      cache.unprinted.clear();
      out.push_back(std::move(verdict));
      if (pageDone) pageDone();
    }
    // A drawing read from a file that changed meanwhile may be another page's.
    return UnlessChanged(*doc_->source, base::Result<std::vector<PageColor>>(std::move(out)));
  } catch (...) {
    base::Result<std::vector<PageColor>> failed = base::Fail(CurrentExceptionText());
    return UnlessChanged(*doc_->source, std::move(failed));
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
