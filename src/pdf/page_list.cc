#include "pdf/page_list.h"

#include <utility>
#include <vector>
#include <map>
#include <string>

#include "pdf/page_tree.h"

namespace pdf {
namespace {

QPDFObjectHandle valueOrNull(const std::optional<QPDFObjectHandle>& own,
                             const std::optional<QPDFObjectHandle>& inherited) {
  if (own) return *own;
  if (inherited) return *inherited;
  return QPDFObjectHandle::newNull();
}

ListedPage listed(const WalkedPage& page) {
  ListedPage p{page.Page};
  p.MediaBox = valueOrNull(page.Own.MediaBox, page.Inherited.MediaBox);
  p.CropBox = valueOrNull(page.Own.CropBox, page.Inherited.CropBox);
  p.Rotate = valueOrNull(page.Own.Rotate, page.Inherited.Rotate);
  p.Resources = valueOrNull(page.Own.Resources, page.Inherited.Resources);
  return p;
}

// Replaces the page tree of `pdf` by one /Pages node whose kids are `pages`, each an
// indirect page dictionary of its own that carries what it inherited. A page listed
// twice becomes a copy, as the library makes it.
void flatten(QPDF& pdf, const std::vector<ListedPage>& pages, const std::vector<bool>& repeated) {
  QPDFObjectHandle root = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  QPDFObjectHandle kids = QPDFObjectHandle::newArray();
  // A direct /Resources shared by many pages is made indirect once rather than written
  // out again on every page.
  std::map<const void*, QPDFObjectHandle> madeIndirect;
  auto shared = [&](QPDFObjectHandle value) {
    if (value.isIndirect() || value.isScalar()) return value;
    auto [it, added] = madeIndirect.try_emplace(value.getObjectPtr());
    if (added) it->second = pdf.makeIndirectObject(value);
    return it->second;
  };
  for (size_t i = 0; i < pages.size(); ++i) {
    QPDFObjectHandle page = pages[i].Page;
    if (!page.isIndirect()) {
      page = pdf.makeIndirectObject(page);
    } else if (repeated[i]) {
      page = pdf.makeIndirectObject(page.shallowCopy());
    }
    const std::pair<const char*, QPDFObjectHandle> inherited[] = {
        {"/MediaBox", pages[i].MediaBox},
        {"/CropBox", pages[i].CropBox},
        {"/Rotate", pages[i].Rotate},
        {"/Resources", pages[i].Resources},
    };
    for (auto [key, value] : inherited) {
      if (!page.hasKey(key) && !value.isNull()) page.replaceKey(key, shared(value));
    }
    if (!page.getKey("/Type").isNameAndEquals("/Page")) {
      page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    }
    page.replaceKey("/Parent", root);
    kids.appendItem(page);
  }
  root.replaceKey("/Type", QPDFObjectHandle::newName("/Pages"));
  root.replaceKey("/Kids", kids);
  root.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(pages.size())));
  pdf.getRoot().replaceKey("/Pages", root);
  pdf.updateAllPagesCache();
}

}  // namespace

std::vector<ListedPage> ListPages(QPDF& pdf, const std::shared_ptr<InputSource>& file) {
  std::vector<ListedPage> out;
  WalkPageTree(pdf, NodeReading::Load, file,
               [&](const WalkedPage& page) { out.push_back(listed(page)); });
  return out;
}

const std::vector<QPDFObjectHandle>& PreparePageList(QPDF& pdf,
                                                     const std::shared_ptr<InputSource>& file) {
  std::vector<ListedPage> pages;
  std::vector<bool> repeated;
  const WalkSummary summary =
      WalkPageTree(pdf, NodeReading::Load, file, [&](const WalkedPage& page) {
        pages.push_back(listed(page));
        repeated.push_back(page.Repeated);
      });
  if (summary.Regular) {
    // The library walks this tree to the same pages and finds the same inherited values
    // along /Parent; it puts them on the pages itself.
    pdf.pushInheritedAttributesToPage();
  } else {
    flatten(pdf, pages, repeated);
  }
  return pdf.getAllPages();
}

}  // namespace pdf
