// Merging input files into one new PDF, with one outline entry per input.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>

#include "base/file.h"
#include "base/path.h"
#include "base/text.h"
#include "pdf/catalog_copy.h"
#include "pdf/copy_depth.h"
#include "pdf/documents.h"
#include "pdf/foreign_value.h"
#include "pdf/library_error.h"
#include "pdf/outline.h"
#include "pdf/outline_writer.h"
#include "pdf/page_copy.h"
#include "pdf/page_list.h"
#include "pdf/shelved_file.h"
#include "pdf/write_document.h"

namespace pdf {
namespace {

QPDFObjectHandle fitPage(QPDFObjectHandle page) {
  QPDFObjectHandle dest = QPDFObjectHandle::newArray();
  dest.appendItem(page);
  dest.appendItem(QPDFObjectHandle::newName("/Fit"));
  return dest;
}

}  // namespace

struct MergedDocument::Impl {
  // Declared in this order so that the document goes first, then the inputs' files, then
  // the shelf they are on.
  FileShelf shelf{4};
  std::vector<std::shared_ptr<ShelvedFile>> files;
  QPDF out;
  std::vector<QPDFObjectHandle> pages;   ///< the merged pages, in order
  std::vector<OutlineNode> inputOutline;  ///< one entry per input, its own outline beneath
  std::vector<MergedCatalogPart> catalogs;  ///< each input's catalog entries for its pages
  std::string version;                    ///< the highest of the inputs
  FieldRenames renamed;                   ///< fields renamed for clashing with earlier inputs
  std::vector<std::string> intents;       ///< per input: its output intents and /Lang, as text
};

MergedDocument::MergedDocument() = default;
MergedDocument::~MergedDocument() = default;
MergedDocument::MergedDocument(MergedDocument&&) noexcept = default;
MergedDocument& MergedDocument::operator=(MergedDocument&&) noexcept = default;

int64_t PageCount(const MergedDocument& merged) {
  return merged.impl ? static_cast<int64_t>(merged.impl->pages.size()) : 0;
}

FieldRenames RenamedFields(const MergedDocument& merged) {
  return merged.impl ? merged.impl->renamed : FieldRenames{};
}

std::vector<bool> InputsWithOwnIntent(const MergedDocument& merged) {
  std::vector<bool> own;
  if (!merged.impl) return own;
  for (const std::string& intent : merged.impl->intents) own.push_back(intent != merged.impl->intents.front());
  return own;
}

std::vector<int64_t> InputPageCounts(const MergedDocument& merged) {
  std::vector<int64_t> counts;
  if (!merged.impl) return counts;
  const auto& parts = merged.impl->catalogs;
  for (size_t i = 0; i < parts.size(); ++i) {
    const size_t end = i + 1 < parts.size() ? parts[i + 1].FirstPage : merged.impl->pages.size();
    counts.push_back(static_cast<int64_t>(end - parts[i].FirstPage));
  }
  return counts;
}

namespace {

// Whether every input read so far is still as it was when first opened.
base::Result<void> inputsUnchanged(const MergedDocument::Impl& m) {
  for (const auto& file : m.files) {
    if (auto same = file->CheckUnchanged(); !same) return same;
  }
  return {};
}

// Fills `result`, which is left alone on failure.
base::Result<void> mergeDocuments(const std::vector<std::string>& inputs, InputOutlines outlines,
                                  MergedDocument& result) {
  if (inputs.empty()) return base::Fail("no input files");
  // Stream data is copied from the input files only when the output is written, so every
  // input stays readable to the end; at most four are open at once, the ones read last.
  // An input's document goes away once its pages are copied: the copies carry where
  // their stream data lies in the file, which is all the write needs of it, and what the
  // document parsed would otherwise be held twice until the end.
  MergedDocument merged;
  merged.impl = std::make_unique<MergedDocument::Impl>();
  MergedDocument::Impl& m = *merged.impl;
  m.files.reserve(inputs.size());
  const std::string* current = nullptr;
  try {
    QPDF& out = m.out;
    // Warnings off first: the empty document is read like any file, and what goes wrong
    // there (an allocation, say) would otherwise be printed.
    out.setSuppressWarnings(true);
    out.emptyPDF();
    QPDFObjectHandle tree = out.getRoot().getKey("/Pages");
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    for (const std::string& path : inputs) {
      current = &path;
      // Refused before the library opens it: a pipe would block, a device never end.
      if (auto check = base::OpenRegularFile(path); !check) {
        return base::Fail(base::Quote(path), std::move(check.error()));
      }
      m.files.push_back(std::make_shared<ShelvedFile>(path, m.shelf));
      QPDF in;
      in.setSuppressWarnings(true);
      in.processInputSource(m.files.back());
      const std::vector<QPDFObjectHandle> pages = PreparePageList(in, m.files.back());
      // As the analysis refuses it: an input without pages would only add an empty entry.
      if (pages.empty()) return base::Fail("pdf " + base::Quote(path) + ": no pages found");
      CopyDepthGauge gauge;
      for (size_t i = 0; i < pages.size(); ++i) {
        if (auto deep = CheckCopyDepth(gauge, pages[i], path, static_cast<int64_t>(i) + 1); !deep) {
          return std::unexpected(std::move(deep.error()));
        }
      }
      std::vector<QPDFObjectHandle> copies = CopyPages(out, in, pages, tree, FieldNaming{&m.renamed, nullptr});
      PageCopies copiedTo;
      MergedCatalogPart catalog;
      catalog.FirstPage = static_cast<size_t>(kids.getArrayNItems());
      catalog.PageCount = pages.size();
      for (auto& [key, value] : IdentificationInfo(in)) {
        catalog.Info.emplace_back(key, CopyForeignValue(out, value, copiedTo));
      }
      std::vector<size_t> indexes;
      for (size_t i = 0; i < pages.size(); ++i) {
        copiedTo.emplace(pages[i].getObjGen(), copies[i]);
        kids.appendItem(copies[i]);
        m.pages.push_back(copies[i]);
        indexes.push_back(i);
      }
      // Every page of the input is copied, so is every optional-content group.
      for (auto& [key, value] : CatalogForPages(in, indexes, pages, [](QPDFObjGen) { return true; })) {
        catalog.Entries.emplace_back(key, CopyForeignValue(out, value, copiedTo));
      }
      m.catalogs.push_back(std::move(catalog));
      m.intents.push_back(IntentText(in));

      OutlineNode entry;
      entry.Title = QPDFObjectHandle::newUnicodeString(base::Base(path));
      if (!copies.empty()) entry.Dest = fitPage(copies.front());
      if (outlines == InputOutlines::Keep) {
        entry.Children = ReadOutline(
            in,
            [&](QPDFObjectHandle page) {
              auto it = copiedTo.find(page.getObjGen());
              return it != copiedTo.end() ? it->second : QPDFObjectHandle::newNull();
            },
            [&](QPDFObjectHandle action) { return CopyForeignValue(out, action, copiedTo); });
      }
      m.inputOutline.push_back(std::move(entry));
      m.version = HigherVersion(m.version, in.getPDFVersion());
      // Pages the library read from a file that changed meanwhile may be missing or mixed.
      if (auto same = m.files.back()->CheckUnchanged(); !same) return same;
    }
    current = nullptr;
    tree.replaceKey("/Kids", kids);
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(kids.getArrayNItems()));
    result = std::move(merged);
    return {};
  } catch (...) {
    // A file that changed under the reading explains whatever went wrong with it.
    if (auto same = inputsUnchanged(m); !same) return same;
    if (current != nullptr) {
      return base::Fail(base::Quote(*current) + ": " + CurrentUnreadableText(*current));
    }
    const std::string text = CurrentExceptionText();
    return base::Fail(text);
  }
}

// Gives `m` its outline (the one of each input, or `items`) and writes it with `write`.
template <class Write>
auto writeMerged(MergedDocument& merged, const std::vector<OutlineItem>* items, Write&& write)
    -> decltype(write(merged.impl->out, merged.impl->version, AfterWrite{})) {
  if (!merged.impl) return base::Fail("nothing merged");
  MergedDocument::Impl& m = *merged.impl;
  try {
    if (items != nullptr) {
      if (auto r = CheckOutlineItems(*items, static_cast<int64_t>(m.pages.size())); !r) {
        return std::unexpected(std::move(r.error()));
      }
      SetOutline(m.out, OutlineNodesFor(*items, m.pages));
    } else {
      SetOutline(m.out, m.inputOutline);
    }
    // The outline's objects hold what the nodes held; the nodes go before the write.
    std::vector<OutlineNode>().swap(m.inputOutline);
    SetMergedCatalog(m.out, m.catalogs);
    // The inputs are read to the end by the write; an output that replaces one of them
    // is renamed over it only once it is closed.
    // The write reads the pages' stream data from the inputs, which must not have changed
    // meanwhile.
    return write(m.out, m.version, [&m]() -> base::Result<void> {
      auto same = inputsUnchanged(m);
      m.shelf.CloseAll();
      return same;
    });
  } catch (...) {
    const std::string text = CurrentExceptionText();
    if (auto same = inputsUnchanged(m); !same) return same;
    return base::Fail(text);
  }
}

}  // namespace

base::Result<MergedDocument> MergeDocuments(const std::vector<std::string>& inputs,
                                            InputOutlines outlines) {
  MergedDocument merged;
  auto made = OnLibraryStack<void>([&] { return mergeDocuments(inputs, outlines, merged); });
  if (!made) return std::unexpected(std::move(made.error()));
  return merged;
}

// The write walks the outline and every object of the document.
base::Result<void> WriteMerged(MergedDocument& merged, const std::string& output) {
  return OnLibraryStack<void>([&] {
    return writeMerged(merged, nullptr,
                       [&](QPDF& pdf, const std::string& version, const AfterWrite& after) {
                         return WriteDocument(pdf, output, version, after);
                       });
  });
}

base::Result<void> WriteMergedToScratch(MergedDocument& merged, std::FILE* file,
                                        const std::string& name) {
  return OnLibraryStack<void>([&] {
    return writeMerged(merged, nullptr,
                       [&](QPDF& pdf, const std::string& version, const AfterWrite& after) {
                         return WriteDocumentToFile(pdf, file, name, version, after);
                       });
  });
}

base::Result<void> WriteMergedWithOutline(MergedDocument& merged, const std::string& output,
                                          const std::vector<OutlineItem>& items) {
  return OnLibraryStack<void>([&] {
    return writeMerged(merged, &items,
                       [&](QPDF& pdf, const std::string& version, const AfterWrite& after) {
                         return WriteDocument(pdf, output, version, after);
                       });
  });
}

base::Result<void> MergeFiles(const std::vector<std::string>& inputs, const std::string& output) {
  auto merged = MergeDocuments(inputs);
  if (!merged) return std::unexpected(std::move(merged.error()));
  return WriteMerged(*merged, output);
}

}  // namespace pdf
