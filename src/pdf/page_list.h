#pragma once

#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace pdf {

/// The one page list of `pdf`: which objects are its pages and in which order. Every
/// reader and writer of pages in this module takes its pages from here, so the pages a
/// split or a join copies are the pages the analysis measured. After the call the
/// library's own page list (getAllPages) is this list, and each page carries the
/// MediaBox, CropBox and Rotate it inherits from its place in the page tree, so a copied
/// page keeps its size, crop and rotation. Throws what the library throws.
const std::vector<QPDFObjectHandle>& PreparePageList(QPDF& pdf);

}  // namespace pdf
