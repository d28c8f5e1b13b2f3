// Extracting pages of one source into new files: the split's way of working, where one
// opened source serves many outputs.

#include <charconv>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "base/file.h"
#include "base/text.h"
#include "pdf/documents.h"
#include "pdf/file_source.h"
#include "pdf/library_error.h"
#include "pdf/page_copy.h"
#include "pdf/page_list.h"
#include "pdf/write_document.h"

namespace pdf {

struct Source::Impl {
  std::string path;
  base::FilePtr file;  ///< read by `input` until the source goes away
  QPDF pdf;
  std::vector<QPDFObjectHandle> pages;
  std::string version;
  /// Whether pages share resource dictionaries, so an output would carry resources of
  /// pages it does not hold unless they are pruned.
  bool sharedResources = false;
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

base::Result<Source> OpenSource(const std::string& path) {
  auto file = base::OpenFile(path, "rb");
  if (!file) return std::unexpected(std::move(file.error()));
  Source source;
  source.impl = std::make_unique<Source::Impl>();
  Source::Impl& s = *source.impl;
  s.path = path;
  s.file = std::move(*file);
  try {
    s.pdf.setSuppressWarnings(true);
    s.pdf.processInputSource(std::make_shared<FileSource>(path, s.file.get()));
    s.pages = PreparePageList(s.pdf);
    s.version = s.pdf.getPDFVersion();
    s.sharedResources = pagesShareResources(s.pages);
  } catch (...) {
    return base::Fail(CurrentExceptionText());
  }
  return source;
}

int64_t PageCount(const Source& source) {
  return source.impl ? static_cast<int64_t>(source.impl->pages.size()) : 0;
}

base::Result<void> ExtractPages(Source& source, const std::vector<int64_t>& pages,
                                const std::string& output) {
  if (!source.impl) return base::Fail("no source");
  Source::Impl& s = *source.impl;
  std::vector<QPDFObjectHandle> chosen;
  chosen.reserve(pages.size());
  for (int64_t n : pages) {
    if (n < 1 || n > static_cast<int64_t>(s.pages.size())) {
      return base::Fail("page " + std::to_string(n) + " is out of range 1-" +
                        std::to_string(s.pages.size()));
    }
    chosen.push_back(s.pages[static_cast<size_t>(n - 1)]);
  }
  if (chosen.empty()) return base::Fail("no pages to extract");
  try {
    QPDF out;
    out.emptyPDF();
    out.setSuppressWarnings(true);
    // The page tree is built here rather than page by page through the library, which
    // would make the source list and rewrite its pages again for every output.
    QPDFObjectHandle tree = out.getRoot().getKey("/Pages");
    std::vector<QPDFObjectHandle> copies = CopyPages(out, s.pdf, chosen, tree);
    tree.replaceKey("/Kids", QPDFObjectHandle::newArray(copies));
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(copies.size())));
    if (s.sharedResources) QPDFPageDocumentHelper(out).removeUnreferencedResources();
    return WriteDocument(out, output, s.version);
  } catch (...) {
    return base::Fail(CurrentExceptionText());
  }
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
  auto file = base::OpenFile(path, "rb");
  if (!file) return std::unexpected(std::move(file.error()));
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processInputSource(std::make_shared<FileSource>(path, file->get()));
    return static_cast<int64_t>(ListPages(pdf).size());
  } catch (...) {
    return base::Fail(CurrentExceptionText());
  }
}

}  // namespace pdf
