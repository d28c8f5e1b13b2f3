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
#include "pdf/outline_writer.h"
#include "pdf/page_copy.h"
#include "pdf/page_list.h"
#include "pdf/shelved_file.h"
#include "pdf/write_document.h"

namespace pdf {
namespace {

// `dest` with its page replaced by the merged page it was copied to; null when the
// destination does not name a page of this input (a page number, a missing page).
QPDFObjectHandle mapDestination(QPDFObjectHandle dest,
                                const std::map<QPDFObjGen, QPDFObjectHandle>& merged) {
  if (!dest.isArray() || dest.getArrayNItems() == 0) return QPDFObjectHandle::newNull();
  QPDFObjectHandle page = dest.getArrayItem(0);
  if (!page.isIndirect()) return QPDFObjectHandle::newNull();
  auto it = merged.find(page.getObjGen());
  if (it == merged.end()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle out = QPDFObjectHandle::newArray();
  out.appendItem(it->second);
  for (int i = 1; i < dest.getArrayNItems(); ++i) {
    QPDFObjectHandle item = dest.getArrayItem(i);
    // The view's parameters: a name and numbers or null, remade in the target.
    if (item.isName()) {
      out.appendItem(QPDFObjectHandle::newName(item.getName()));
    } else if (item.isNumber()) {
      out.appendItem(QPDFObjectHandle::newReal(item.getNumericValue(), 4));
    } else {
      out.appendItem(QPDFObjectHandle::newNull());
    }
  }
  return out;
}

QPDFObjectHandle fitPage(QPDFObjectHandle page) {
  QPDFObjectHandle dest = QPDFObjectHandle::newArray();
  dest.appendItem(page);
  dest.appendItem(QPDFObjectHandle::newName("/Fit"));
  return dest;
}

base::Result<void> mergeFiles(const std::vector<std::string>& inputs, const std::string& output) {
  if (inputs.empty()) return base::Fail("no input files");
  // Stream data is copied from the input files only when the output is written, so every
  // input stays readable to the end; at most this many are open at once, the ones read
  // last. An input's document goes away once its pages are copied: the copies carry
  // where their stream data lies in the file, which is all the write needs of it, and
  // what the document parsed would otherwise be held twice until the end.
  FileShelf shelf(4);
  std::vector<std::shared_ptr<ShelvedFile>> files;
  files.reserve(inputs.size());
  const std::string* current = nullptr;
  try {
    QPDF out;
    // Warnings off first: the empty document is read like any file, and what goes wrong
    // there (an allocation, say) would otherwise be printed.
    out.setSuppressWarnings(true);
    out.emptyPDF();
    QPDFObjectHandle tree = out.getRoot().getKey("/Pages");
    QPDFObjectHandle kids = QPDFObjectHandle::newArray();
    std::vector<OutlineNode> outline;
    std::vector<MergedCatalogPart> catalogs;
    std::string version;
    for (const std::string& path : inputs) {
      current = &path;
      // Refused before the library opens it: a pipe would block, a device never end.
      if (auto check = base::OpenRegularFile(path); !check) {
        return base::Fail(base::Quote(path), std::move(check.error()));
      }
      files.push_back(std::make_shared<ShelvedFile>(path, shelf));
      QPDF in;
      in.setSuppressWarnings(true);
      in.processInputSource(files.back());
      const std::vector<QPDFObjectHandle> pages = PreparePageList(in, files.back());
      // As the analysis refuses it: an input without pages would only add an empty entry.
      if (pages.empty()) return base::Fail("pdf " + base::Quote(path) + ": no pages found");
      CopyDepthGauge gauge;
      for (size_t i = 0; i < pages.size(); ++i) {
        if (auto deep = CheckCopyDepth(gauge, pages[i], path, static_cast<int64_t>(i) + 1); !deep) {
          return std::unexpected(std::move(deep.error()));
        }
      }
      std::vector<QPDFObjectHandle> copies = CopyPages(out, in, pages, tree);
      PageCopies merged;
      MergedCatalogPart catalog;
      catalog.FirstPage = static_cast<size_t>(kids.getArrayNItems());
      std::vector<size_t> indexes;
      for (size_t i = 0; i < pages.size(); ++i) {
        merged.emplace(pages[i].getObjGen(), copies[i]);
        kids.appendItem(copies[i]);
        indexes.push_back(i);
      }
      // Every page of the input is copied, so is every optional-content group.
      for (auto& [key, value] : CatalogForPages(in, indexes, pages, [](QPDFObjGen) { return true; })) {
        catalog.Entries.emplace_back(key, CopyForeignValue(out, value, merged));
      }
      catalogs.push_back(std::move(catalog));

      OutlineNode entry;
      entry.Title = QPDFObjectHandle::newUnicodeString(base::Base(path));
      if (!copies.empty()) entry.Dest = fitPage(copies.front());
      entry.Children = ReadOutline(
          in, [&](QPDFObjectHandle dest) { return mapDestination(dest, merged); },
          [&](QPDFObjectHandle action) { return CopyForeignValue(out, action, merged); });
      outline.push_back(std::move(entry));
      version = HigherVersion(version, in.getPDFVersion());
    }
    current = nullptr;
    tree.replaceKey("/Kids", kids);
    tree.replaceKey("/Count", QPDFObjectHandle::newInteger(kids.getArrayNItems()));
    SetOutline(out, outline);
    SetMergedCatalog(out, catalogs);
    // The inputs are read to the end by the write; an output that replaces one of them
    // is renamed over it only once it is closed.
    return WriteDocument(out, output, version, [&] { shelf.CloseAll(); });
  } catch (...) {
    const std::string text = CurrentExceptionText();
    if (current != nullptr) return base::Fail(base::Quote(*current) + ": " + text);
    return base::Fail(text);
  }
}

}  // namespace

base::Result<void> MergeFiles(const std::vector<std::string>& inputs, const std::string& output) {
  return OnLibraryStack<void>([&] { return mergeFiles(inputs, output); });
}

}  // namespace pdf
