#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf/page_boxes.h"

namespace pdf {

// Reading the boxes of every page, the two ways.
//
// The library's page list (QPDF::getAllPages) defines which objects are the pages: it
// walks the tree from the catalog, repairs what it can (a page listed twice is copied, a
// direct page is made indirect, a wrong /Type is overridden, a catalog that points below
// the root is corrected) and fails on a loop. But it parses every page dictionary whole,
// resources and all, into the document's object cache, which keeps it until the document
// is closed: about 6 KB per page, 60 MB and half a second for a 10,000-page file.
//
// A page tree that needs none of those repairs, which is nearly every file, is walked
// here without the cache: each page dictionary is tokenized from its place in the file
// by the library's tokenizer, only the entries the boxes need are made into objects, and
// nothing of the page is kept. Anything the library would repair or warn about ends that
// walk, and the caller falls back to the library's list on the same document, so both
// give the same pages in the same order.

/// The entries of a page or /Pages node that reading boxes uses; empty where the node
/// has none (an entry whose value is null counts as none).
struct NodeEntries {
  std::optional<QPDFObjectHandle> Type;
  std::optional<QPDFObjectHandle> Kids;
  std::optional<QPDFObjectHandle> Parent;
  std::optional<QPDFObjectHandle> MediaBox;
  std::optional<QPDFObjectHandle> CropBox;
  std::optional<QPDFObjectHandle> TrimBox;
  std::optional<QPDFObjectHandle> BleedBox;
  std::optional<QPDFObjectHandle> ArtBox;
  std::optional<QPDFObjectHandle> Rotate;
  std::optional<QPDFObjectHandle> UserUnit;
};

/// The entries of the dictionary `node` (none when it is not a dictionary).
NodeEntries EntriesOf(QPDFObjectHandle node);

/// The values a page takes from the /Pages nodes above it when it has none of its own.
/// `Has...` is set when some node on the way up has the key; the value is then that
/// node's, even when it is not a rectangle.
struct Inheritable {
  bool HasMediaBox = false;
  std::optional<Rect> MediaBox;
  bool HasCropBox = false;
  std::optional<Rect> CropBox;
  bool HasRotate = false;
  int Rotate = 0;
};

/// Reads the boundaries of the pages of one document. MediaBox, CropBox and Rotate are
/// inherited along /Parent; the page's own value wins even when it is not a rectangle.
/// What each /Pages node passes down is remembered, so a tree is climbed once per node
/// rather than once per page and key.
class PageReader {
 public:
  PageBoundaries Read(QPDFObjectHandle page);
  PageBoundaries Read(const NodeEntries& page);

 private:
  /// What `node` and the nodes above it pass down to a kid.
  Inheritable passedDown(QPDFObjectHandle node);
  /// The same for a chain with a loop or a direct node, which is not remembered.
  Inheritable passedDownUnremembered(QPDFObjectHandle node);

  std::map<QPDFObjGen, Inheritable> known_;
};

/// The boundaries of every page of `pdf` in the order and number of QPDF::getAllPages().
/// Throws what the library throws (a loop in the page tree, damage it cannot repair).
std::vector<PageBoundaries> ReadPagesThroughLibrary(QPDF& pdf);

/// The same result for a page tree that needs no repair, tokenizing page dictionaries
/// from `file` (the source `pdf` was opened from) and keeping none of them. Returns
/// nothing when the tree is not regular or reading it raised a warning or an exception;
/// the document then still reads as if this had not been called, apart from warnings it
/// raised (the caller drops those).
std::optional<std::vector<PageBoundaries>> ReadRegularPageTree(
    QPDF& pdf, const std::shared_ptr<InputSource>& file);

}  // namespace pdf
