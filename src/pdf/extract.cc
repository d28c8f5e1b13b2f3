// Extracting pages of one source into new files: the split's way of working, where one
// opened source serves many outputs.

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "base/file.h"
#include "base/out_of_memory.h"
#include "base/text.h"
#include "pdf/catalog_copy.h"
#include "pdf/copy_depth.h"
#include "pdf/direct_copy.h"
#include "pdf/documents.h"
#include "pdf/file_source.h"
#include "pdf/library_error.h"
#include "pdf/page_copy.h"
#include "pdf/page_list.h"
#include "pdf/page_tree.h"
#include "pdf/write_document.h"

namespace pdf {

// What reading a source's page tree found, as plain data (object numbers, not the
// library's objects), so that copies of the source opened for other threads share it
// read-only instead of reading the tree again.
struct SourcePlan {
  /// The tree is one the pages can be found in again by their object numbers (a page
  /// may be listed more than once). When false, each copy reads and repairs the tree
  /// itself.
  bool regular = false;
  std::vector<QPDFObjGen> pages;
  std::vector<WalkedPage::Origins> inherited;  ///< per page: where inherited values live
  /// Whether pages share resource dictionaries, so an output would carry resources of
  /// pages it does not hold unless they are pruned.
  bool sharedResources = false;
  /// Whether outputs may be written by DirectCopy: a regular tree, resources not shared,
  /// no form and no encryption; a job with annotated pages still goes the library's way.
  bool directCopy = false;
  std::vector<bool> annotated;  ///< per page: it has annotations (regular trees only)
  std::string version;
};

struct Source::Impl {
  std::string path;
  base::FilePtr file;  ///< read by `pdf` until the source goes away
  /// The file as the first opening of this source found it (or of the source this one
  /// was opened again from): every later opening must find the same file.
  std::optional<base::FileStamp> first;
  std::shared_ptr<FileSource> source;  ///< what `pdf` reads through
  std::unique_ptr<QPDF> pdf;
  std::shared_ptr<const SourcePlan> plan;
  std::vector<QPDFObjectHandle> pages;  ///< a repaired tree's pages in `pdf`
  /// The pages copied out of `pdf` so far, each once however often it was listed.
  std::set<QPDFObjGen> pagesSinceOpen;
  bool detached = false;                ///< `pdf`'s page tree was emptied (detachPageTree)
  std::shared_ptr<const FieldRenames> renames;  ///< fields the merge that made it renamed
  std::shared_ptr<const std::vector<MergedPart>> parts;  ///< the inputs of the merge it is
};

Source::Source() = default;
Source::~Source() = default;
Source::Source(Source&&) noexcept = default;
Source& Source::operator=(Source&&) noexcept = default;

namespace {

// Whether two pages use the same resource dictionary, or the same dictionary of one
// kind of resource (fonts, images...). Pruning an output then pays off; when every page
// has its own, pruning finds nothing and costs a parse of every content stream, so it is
// left out (as the library's own page-selection job decides).
bool pagesShareResources(const std::vector<QPDFObjectHandle>& pages) {
  std::set<QPDFObjGen> seen;
  auto shared = [&](QPDFObjectHandle h) {
    return h.isIndirect() && !seen.insert(h.getObjGen()).second;
  };
  for (QPDFObjectHandle page : pages) {
    QPDFObjectHandle resources = page.getKey("/Resources");
    if (!resources.isDictionary()) continue;
    if (shared(resources)) return true;
    for (const char* kind : {"/XObject", "/Font", "/ExtGState", "/Pattern", "/Shading",
                             "/ColorSpace", "/Properties"}) {
      if (shared(resources.getKey(kind))) return true;
    }
  }
  return false;
}

// "12" or "3-7" (either order) as page numbers; nothing when the text is not one of those.
std::optional<std::pair<int64_t, int64_t>> parseSelection(std::string_view text) {
  auto number = [](std::string_view s) -> std::optional<int64_t> {
    int64_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
  };
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    auto n = number(text);
    if (!n) return std::nullopt;
    return std::pair{*n, *n};
  }
  auto first = number(text.substr(0, dash));
  auto last = number(text.substr(dash + 1));
  if (!first || !last) return std::nullopt;
  return std::pair{*first, *last};
}

}  // namespace

namespace {

// The document keeps every object it parsed until it goes away, so a source that serves
// many outputs is opened afresh after this many distinct pages were copied out of it:
// memory then stays bounded by what these pages use however large the source is. (A page
// listed again adds nothing the document keeps, so it does not count: a file that lists
// one page a million times is read once.) Opening again reads only the cross-reference
// table (the page tree is taken from the plan, and is read only by a copy that goes the
// library's way, see detachPageTree), which on the 10,000-page benchmark file costs too
// little to measure; 1,000 pages keep a split of that file near 35 MB.
constexpr size_t kPagesPerOpening = 1000;

// A reader over the file of `s`, which must be the file its first opening found.
std::shared_ptr<FileSource> readerOf(Source::Impl& s) {
  if (s.first) return std::make_shared<FileSource>(s.path, s.file.get(), *s.first);
  auto source = std::make_shared<FileSource>(s.path, s.file.get());
  if (const base::FileStamp* stamp = source->FirstStamp()) s.first = *stamp;
  return source;
}

// Whether the file still is as the source's reading found it (the reading may have gone
// wrong because it was not).
base::Result<void> unchanged(Source::Impl& s) {
  if (!s.source) return {};
  return s.source->CheckUnchanged();
}

base::Result<void> openDocument(Source::Impl& s) {
  // A document opened afresh reads the file again; what the last one read must have
  // been the file as it was.
  if (auto same = unchanged(s); !same) return same;
  try {
    s.pdf = std::make_unique<QPDF>();
    s.pdf->setSuppressWarnings(true);
    s.source = readerOf(s);
    s.pdf->processInputSource(s.source);
    s.pagesSinceOpen.clear();
    s.detached = false;
    return {};
  } catch (...) {
    const std::string text = CurrentExceptionText();
    if (auto same = unchanged(s); !same) return same;
    return base::Fail(text);
  }
}

// Reads the page tree of the opened `s.pdf`: skimmed for a regular tree, whose pages are
// then loaded only when copied; else repaired through PreparePageList.
SourcePlan planOf(Source::Impl& s) {
  SourcePlan plan;
  std::map<QPDFObjGen, QPDFObjGen> usedBy;  // resource dictionary -> first page naming it
  auto skim = readerOf(s);
  const WalkSummary summary = WalkPageTree(
      *s.pdf, NodeReading::SkimForCopy, skim,
      [&](const WalkedPage& page) {
        const QPDFObjGen id = page.Page.getObjGen();
        plan.pages.push_back(id);
        plan.inherited.push_back(page.From);
        plan.annotated.push_back(page.Own.HasAnnots);
        auto use = [&](QPDFObjGen dict) {
          auto [it, added] = usedBy.emplace(dict, id);
          if (!added && it->second != id) plan.sharedResources = true;
        };
        for (const QPDFObjGen& dict : page.Own.ResourceDicts) use(dict);
        // Resources inherited from a node are shared by every page below it.
        if (page.From.Resources.getObj() != 0) use(page.From.Resources);
      });
  plan.version = s.pdf->getPDFVersion();
  // A page listed many times is found by its number each time, and written by DirectCopy
  // as a page object of its own per listing that shares everything the page leads to;
  // the library's repair would make the source hold a copy of the page per listing.
  plan.regular = summary.RegularExceptRepeats;
  if (!plan.regular) {
    plan.pages.clear();
    plan.inherited.clear();
    plan.annotated.clear();
    s.pages = PreparePageList(*s.pdf);
    plan.sharedResources = pagesShareResources(s.pages);
  }
  plan.directCopy = plan.regular && !plan.sharedResources && !plan.pages.empty() &&
                    !s.pdf->isEncrypted() && !s.pdf->getRoot().hasKey("/AcroForm");
  if (auto same = skim->CheckUnchanged(); !same) throw std::runtime_error(same.error().message);
  return plan;
}

// Puts on `page` what it inherits from the nodes above it, so its copy carries it.
void takeInherited(QPDF& pdf, QPDFObjectHandle page, const WalkedPage::Origins& from) {
  for (const auto& [key, node] : InheritedKeys(from)) {
    if (node.getObj() == 0 || page.hasKey(key)) continue;
    QPDFObjectHandle holder = pdf.getObject(node.getObj(), node.getGen());
    QPDFObjectHandle value = holder.getKey(key);
    if (value.isDictionary() && !value.isIndirect()) {
      // Shared by every page below that node: one object, not a copy per page.
      value = pdf.makeIndirectObject(value);
      holder.replaceKey(key, value);
    }
    page.replaceKey(key, value);
  }
}

// Copying a page makes the library list every page of the source once (it checks each
// object it copies against the page list), which for a large source means reading every
// page dictionary into memory and keeping it there. A source whose tree was read into
// `plan` is only copied from, never written, so in its copy in memory the top node lists
// the first page alone: the pages are found by their object numbers, and what the nodes
// pass down is taken from them as before. (A tree without pages would make the library
// search the whole file for page objects, and a new object would make it read every
// object of the file, so the top node itself is changed.) A source with a form keeps
// its tree, since the library finds the fields of a copied page through the page list.
void detachPageTree(Source::Impl& s) {
  if (s.detached || !s.plan || !s.plan->regular || s.plan->pages.empty()) return;
  QPDFObjectHandle root = s.pdf->getRoot();
  if (root.hasKey("/AcroForm")) return;
  QPDFObjectHandle tree = root.getKey("/Pages");
  if (!tree.isDictionary() || !tree.isIndirect()) return;
  const QPDFObjGen first = s.plan->pages.front();
  QPDFObjectHandle page = s.pdf->getObject(first.getObj(), first.getGen());
  tree.replaceKey("/Kids", QPDFObjectHandle::newArray({page}));
  tree.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
  s.detached = true;
}

base::Result<Source> openWith(const std::string& path, std::shared_ptr<const SourcePlan> plan,
                              std::optional<base::FileStamp> first) {
  auto file = base::OpenRegularFile(path);
  if (!file) return std::unexpected(std::move(file.error()));
  Source source;
  source.impl = std::make_unique<Source::Impl>();
  Source::Impl& s = *source.impl;
  s.path = path;
  s.file = std::move(*file);
  s.first = first;
  if (auto opened = openDocument(s); !opened) return std::unexpected(opened.error());
  try {
    s.plan = plan ? std::move(plan) : std::make_shared<const SourcePlan>(planOf(s));
  } catch (...) {
    const std::string text = CurrentExceptionText();
    if (auto same = unchanged(s); !same) return std::unexpected(std::move(same.error()));
    return base::Fail(text);
  }
  if (auto same = unchanged(s); !same) return std::unexpected(std::move(same.error()));
  return source;
}

bool annotatedPage(const SourcePlan& plan, const std::vector<int64_t>& pages) {
  for (int64_t n : pages) {
    if (plan.annotated[static_cast<size_t>(n - 1)]) return true;
  }
  return false;
}

// Writes the pages through DirectCopy, opening the document afresh every
// kPagesPerOpening pages also within the output, so that an output of many thousand pages
// needs no more memory than a few small ones.
base::Result<base::UnfinishedFile> extractDirectly(Source::Impl& s, const std::vector<int64_t>& pages,
                                                   const std::string& output) {
  const SourcePlan& plan = *s.plan;
  std::vector<QPDFObjGen> objects;
  objects.reserve(pages.size());
  std::string seed = s.path;
  for (int64_t n : pages) {
    const QPDFObjGen og = plan.pages[static_cast<size_t>(n - 1)];
    objects.push_back(og);
    seed += ' ' + std::to_string(og.getObj());
  }
  seed += ' ' + output;
  return base::WriteUnfinished(output, [&](std::FILE* file) -> base::Result<void> {
    try {
      DirectCopy copy(file, std::move(objects), plan.version);
      for (size_t i = 0; i < pages.size(); ++i) {
        if (!s.pdf || s.pagesSinceOpen.size() >= kPagesPerOpening) {
          if (auto opened = openDocument(s); !opened) return opened;
        }
        copy.writePage(*s.pdf, i, plan.inherited[static_cast<size_t>(pages[i] - 1)]);
        s.pagesSinceOpen.insert(plan.pages[static_cast<size_t>(pages[i] - 1)]);
      }
      std::vector<size_t> indexes;
      std::vector<QPDFObjectHandle> written;
      for (int64_t n : pages) {
        const QPDFObjGen og = plan.pages[static_cast<size_t>(n - 1)];
        indexes.push_back(static_cast<size_t>(n - 1));
        written.push_back(s.pdf->getObject(og.getObj(), og.getGen()));
      }
      for (auto& [key, value] : CatalogForPages(*s.pdf, indexes, written,
                                                [&](QPDFObjGen og) { return copy.holds(og); })) {
        copy.addCatalogEntry(*s.pdf, key, value);
      }
      if (std::vector<CatalogEntry> info = IdentificationInfo(*s.pdf); !info.empty()) {
        QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
        for (auto& [key, value] : info) dict.replaceKey(key, value);
        copy.setInfo(*s.pdf, dict);
      }
      copy.finish(seed);
      if (base::OutOfMemory()) return base::Fail("out of memory");
      // Pages read from a file that changed meanwhile may be missing or mixed.
      if (auto same = unchanged(s); !same) return same;
      // The next output opens the document afresh anyway.
      if (s.pagesSinceOpen.size() >= kPagesPerOpening) s.pdf.reset();
      return {};
    } catch (...) {
      if (auto same = unchanged(s); !same) return same;
      return base::Fail(CurrentExceptionText());
    }
  });
}

}  // namespace

base::Result<Source> OpenSource(const std::string& path) {
  return openWith(path, nullptr, std::nullopt);
}

base::Result<Source> ReopenSource(const Source& opened) {
  if (!opened.impl) return base::Fail("no source");
  // The copy must read the file the first opening read, whose page list it may share.
  auto source = openWith(opened.impl->path, opened.impl->plan->regular ? opened.impl->plan : nullptr,
                         opened.impl->first);
  if (source) {
    source->impl->renames = opened.impl->renames;
    source->impl->parts = opened.impl->parts;
  }
  return source;
}

void SetFieldRenames(Source& source, std::shared_ptr<const FieldRenames> renames) {
  if (source.impl) source.impl->renames = std::move(renames);
}

void SetMergedParts(Source& source, std::shared_ptr<const std::vector<MergedPart>> parts) {
  if (source.impl) source.impl->parts = std::move(parts);
}

int64_t PageCount(const Source& source) {
  if (!source.impl) return 0;
  const Source::Impl& s = *source.impl;
  return static_cast<int64_t>(s.plan->regular ? s.plan->pages.size() : s.pages.size());
}

base::Result<void> ExtractPages(Source& source, const std::vector<int64_t>& pages,
                                const std::string& output) {
  auto written = ExtractPagesUnfinished(source, pages, output);
  if (!written) return std::unexpected(std::move(written.error()));
  return written->Finish();
}

namespace {

// The input of the merge `s` whose output intents and /Lang an output of `pages` carries
// when they are not the first input's: the input of its first page in the merge (an
// output mixing inputs is taken as a join of them, which keeps its first input's); none
// when that is the first input's or one alike.
const MergedPart* ownIntentPart(const Source::Impl& s, const std::vector<int64_t>& pages) {
  if (!s.parts || pages.empty()) return nullptr;
  int64_t first = *std::min_element(pages.begin(), pages.end());
  for (const MergedPart& part : *s.parts) {
    if (first <= part.Pages) return part.OwnIntent ? &part : nullptr;
    first -= part.Pages;
  }
  return nullptr;
}

base::Result<base::UnfinishedFile> extractPages(Source& source, const std::vector<int64_t>& pages,
                                                const std::string& output) {
  if (!source.impl) return base::Fail("no source");
  Source::Impl& s = *source.impl;
  const SourcePlan& plan = *s.plan;
  const int64_t count = PageCount(source);
  for (int64_t n : pages) {
    if (n < 1 || n > count) {
      return base::Fail("page " + std::to_string(n) + " is out of range 1-" + std::to_string(count));
    }
  }
  if (pages.empty()) return base::Fail("no pages to extract");
  const MergedPart* ownIntent = ownIntentPart(s, pages);
  if (plan.directCopy && !annotatedPage(plan, pages) && ownIntent == nullptr) {
    return extractDirectly(s, pages, output);
  }
  if (plan.regular && (!s.pdf || s.pagesSinceOpen.size() >= kPagesPerOpening)) {
    if (auto opened = openDocument(s); !opened) return std::unexpected(opened.error());
  }
  try {
    detachPageTree(s);
    QPDF& pdf = *s.pdf;
    std::vector<QPDFObjectHandle> chosen;
    chosen.reserve(pages.size());
    CopyDepthGauge gauge;
    for (int64_t n : pages) {
      const size_t i = static_cast<size_t>(n - 1);
      QPDFObjectHandle page;
      if (!plan.regular) {
        page = s.pages[i];
      } else {
        page = pdf.getObject(plan.pages[i].getObj(), plan.pages[i].getGen());
        takeInherited(pdf, page, plan.inherited[i]);
      }
      if (auto deep = CheckCopyDepth(gauge, page, s.path, n); !deep) {
        return std::unexpected(std::move(deep.error()));
      }
      chosen.push_back(page);
    }
    for (QPDFObjectHandle page : chosen) s.pagesSinceOpen.insert(page.getObjGen());
    // Read until the output is written, which takes the intents' profiles from it.
    std::unique_ptr<QPDF> origin;
    QPDF out;
    // Warnings off first: the empty document is read like any file, and what goes wrong
    // there (an allocation, say) would otherwise be printed.
    out.setSuppressWarnings(true);
    out.emptyPDF();
    // The page tree is built here rather than page by page through the library, which
    // would make the source list and rewrite its pages again for every output.
    QPDFObjectHandle tree = out.getRoot().getKey("/Pages");
    std::vector<QPDFObjectHandle> copies = CopyPages(out, pdf, chosen, tree,
                                                         FieldNaming{nullptr, s.renames.get()});
    PageCopies copied;
    std::vector<size_t> indexes;
    for (size_t i = 0; i < chosen.size(); ++i) {
      copied.emplace(chosen[i].getObjGen(), copies[i]);
      indexes.push_back(static_cast<size_t>(pages[i] - 1));
    }
    for (auto& [key, value] : CatalogForPages(pdf, indexes, chosen, ReachedFrom(chosen))) {
      out.getRoot().replaceKey(key, CopyForeignValue(out, value, copied));
    }
    if (ownIntent != nullptr) {
      origin = std::make_unique<QPDF>();
      origin->setSuppressWarnings(true);
      origin->processFile(ownIntent->Path.c_str());
      QPDFObjectHandle root = out.getRoot(), from = origin->getRoot();
      root.removeKey("/OutputIntents");
      root.removeKey("/Lang");
      QPDFObjectHandle intents = from.getKey("/OutputIntents");
      if (intents.isArray()) {
        // Only indirect objects can be copied across documents.
        if (!intents.isIndirect()) intents = origin->makeIndirectObject(intents);
        root.replaceKey("/OutputIntents", out.copyForeignObject(intents));
      }
      QPDFObjectHandle lang = from.getKey("/Lang");
      if (lang.isString()) root.replaceKey("/Lang", QPDFObjectHandle::newString(lang.getStringValue()));
    }
    if (std::vector<CatalogEntry> info = IdentificationInfo(pdf); !info.empty()) {
      QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
      for (auto& [key, value] : info) dict.replaceKey(key, CopyForeignValue(out, value, copied));
      out.getTrailer().replaceKey("/Info", out.makeIndirectObject(dict));
    }
    chosen.clear();
    if (plan.regular && s.pagesSinceOpen.size() >= kPagesPerOpening) {
      // The next output opens the document afresh anyway, and the copies no longer need
      // it (their stream data is read from the file): letting it go before the write
      // keeps what it parsed out of the memory the write needs.
      s.pdf.reset();
    }
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray(copies));
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(copies.size())));
    if (plan.sharedResources) QPDFPageDocumentHelper(out).removeUnreferencedResources();
    // The write reads the pages' stream data from the file: pages read from a file that
    // changed meanwhile may be missing or mixed, so such an output is never finished.
    auto written = WriteUnfinishedDocument(out, output, plan.version);
    if (auto same = unchanged(s); !same) return std::unexpected(std::move(same.error()));
    return written;
  } catch (...) {
    if (auto same = unchanged(s); !same) return std::unexpected(std::move(same.error()));
    return base::Fail(CurrentExceptionText());
  }
}

}  // namespace

base::Result<base::UnfinishedFile> ExtractPagesUnfinished(Source& source,
                                                          const std::vector<int64_t>& pages,
                                                          const std::string& output) {
  return OnLibraryStack<base::UnfinishedFile>(
      [&] { return extractPages(source, pages, output); });
}

base::Result<base::StackThread> StartExtractingThread(std::function<void()> work) {
  return base::StackThread::Start(kLibraryStackBytes, std::move(work));
}

base::Result<base::StackThread> StartReadingThread(std::function<void()> work) {
  return base::StackThread::Start(kLibraryStackBytes, std::move(work));
}

base::Result<void> CollectPages(const std::string& input, const std::vector<std::string>& selection,
                                const std::string& output) {
  auto source = OpenSource(input);
  if (!source) return std::unexpected(std::move(source.error()));
  std::vector<int64_t> pages;
  if (selection.empty()) {
    for (int64_t n = 1; n <= PageCount(*source); ++n) pages.push_back(n);
  }
  for (const std::string& text : selection) {
    auto range = parseSelection(text);
    if (!range) return base::Fail("invalid page selection " + base::Quote(text));
    const auto [first, last] = *range;
    const int64_t step = first <= last ? 1 : -1;
    // Checked before the loop, so a huge range of a small file fails at once.
    for (int64_t n : {first, last}) {
      if (n < 1 || n > PageCount(*source)) {
        return base::Fail("page " + std::to_string(n) + " is out of range 1-" +
                          std::to_string(PageCount(*source)));
      }
    }
    for (int64_t n = first;; n += step) {
      pages.push_back(n);
      if (n == last) break;
    }
  }
  return ExtractPages(*source, pages, output);
}

base::Result<int64_t> PageCountOfFile(const std::string& path) {
  auto file = base::OpenRegularFile(path);
  if (!file) return std::unexpected(std::move(file.error()));
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    auto source = std::make_shared<FileSource>(path, file->get());
    try {
      pdf.processInputSource(source);
      const auto count = static_cast<int64_t>(ListPages(pdf, source).size());
      return UnlessChanged(*source, base::Result<int64_t>(count));
    } catch (...) {
      return UnlessChanged(*source, base::Result<int64_t>(base::Fail(CurrentExceptionText())));
    }
  } catch (...) {
    return base::Fail(CurrentExceptionText());
  }
}

base::Result<bool> WholeFileCopyKeepsPages(const std::string& path) {
  auto file = base::OpenRegularFile(path);
  if (!file) return std::unexpected(std::move(file.error()));
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    auto source = std::make_shared<FileSource>(path, file->get());
    pdf.processInputSource(source);
    std::vector<QPDFObjectHandle> pages;
    const WalkSummary summary = WalkPageTree(
        pdf, NodeReading::Skim, source, [&](const WalkedPage& page) { pages.push_back(page.Page); });
    // A byte copy goes through no library, but every other road that writes these pages
    // refuses them when they lead deeper than the library copies: so does this one.
    CopyDepthGauge gauge;
    for (size_t i = 0; i < pages.size(); ++i) {
      if (auto deep = CheckCopyDepth(gauge, pages[i], path, static_cast<int64_t>(i) + 1); !deep) {
        return UnlessChanged(*source, base::Result<bool>(std::unexpected(std::move(deep.error()))));
      }
    }
    return UnlessChanged(*source, base::Result<bool>(summary.Regular && summary.CountsRight));
  } catch (...) {
    return base::Fail(CurrentExceptionText());
  }
}

}  // namespace pdf
