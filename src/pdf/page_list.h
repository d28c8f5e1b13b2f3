#pragma once

#include <memory>
#include <vector>

#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace pdf {

/// One page of a document's page list, with the values it takes from its place in the
/// page tree: each handle is the page's own entry, else the one inherited from the
/// nearest /Pages node above it, else null.
struct ListedPage {
  QPDFObjectHandle Page;  ///< the page dictionary (indirect)
  QPDFObjectHandle MediaBox = QPDFObjectHandle::newNull();
  QPDFObjectHandle CropBox = QPDFObjectHandle::newNull();
  QPDFObjectHandle Rotate = QPDFObjectHandle::newNull();
  QPDFObjectHandle Resources = QPDFObjectHandle::newNull();
};

/// The one page list of `pdf`: which objects are its pages and in which order. Every
/// reader and writer of pages in this module takes its pages from here, so the pages a
/// split or a join copies are the pages the analysis measured. Leaves the document's
/// page tree as it is. `file`: the source `pdf` was opened from, with which a page the
/// library gives up on is read again (salvage.h); without it such a page is left out.
/// Throws what the library throws, and for a page that cannot be read whole (see
/// WalkPageTree).
std::vector<ListedPage> ListPages(QPDF& pdf, const std::shared_ptr<InputSource>& file = nullptr);

/// The same list, with the document changed so that the library's own page list
/// (getAllPages, used by its page helpers) is this list and each page carries its
/// inherited MediaBox, CropBox, Rotate and Resources itself; a page copied into another
/// document then keeps its size, crop and rotation. `file` and errors as ListPages.
const std::vector<QPDFObjectHandle>& PreparePageList(
    QPDF& pdf, const std::shared_ptr<InputSource>& file = nullptr);

}  // namespace pdf
