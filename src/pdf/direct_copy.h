#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>

#include "pdf/page_tree.h"

namespace pdf {

/// Writes a new PDF file straight from the pages of a source file, object by object as each
/// page is added: nothing of the output is held in memory but the numbers it gave the
/// source's objects and where it wrote them. The library's own way (copy every page into a
/// new document, then write that) holds the whole output until it is written, which for an
/// output of thousands of pages is most of a split's memory.
///
/// The pages may be read from different openings of the same file: objects are known by
/// their numbers in the file, never by the library's handles, so a source may be opened
/// afresh between two pages to let go of what it parsed. Meant for what a plain copy
/// keeps intact: no annotations (whose links must be mapped to the copied pages), no
/// form, no encryption, and resources not shared with pages left out (the output carries
/// whatever a page's resources name).
///
/// A page keeps every entry of its own but /Parent and takes /MediaBox, /CropBox, /Rotate
/// and /Resources from the node it inherits them from. A reference to a page that is not
/// in the output, or to a /Pages node, is written as null, so a page never drags another
/// page or the source's page tree in. Stream data is copied as it is.
///
/// A page listed more than once becomes a page object per listing, as readers show it,
/// and what it costs does not grow with what the page holds: every listing names the same
/// objects, and a dictionary or array the page holds in itself (a /Resources written into
/// the page, say; page boxes excepted) is written once as an object of its own that all
/// listings name.
class DirectCopy {
 public:
  /// `pages`: the source's page objects in output order (one may appear more than once).
  /// `version`: the source's PDF version; the output's is at least 1.3.
  DirectCopy(std::FILE* out, std::vector<QPDFObjGen> pages, const std::string& version);

  /// Writes page `index` of the list, read from `source`, and every object it leads to
  /// that was not written yet. `from`: the nodes it inherits values from.
  void writePage(QPDF& source, size_t index, const WalkedPage::Origins& from);

  /// Adds `key` with `value` (of `source`, written as a page's entries are) to the
  /// catalog, writing the objects it leads to. Call after the pages, before finish.
  void addCatalogEntry(QPDF& source, const std::string& key, QPDFObjectHandle value);
  /// Gives the output the document information `info` (a direct dictionary of `source`'s
  /// values). Before finish().
  void setInfo(QPDF& source, QPDFObjectHandle info);

  /// Whether the output holds the object `og` of the source.
  bool holds(QPDFObjGen og) const;

  /// Writes the page tree, the catalog, the cross-reference table and the trailer, whose
  /// /ID is derived from `idSeed`. Throws on a failed write.
  void finish(const std::string& idSeed);

 private:
  int numberFor(QPDFObjectHandle reference);
  /// A direct value in full, an indirect one as a reference.
  void appendValue(std::string& text, QPDFObjectHandle value);
  /// The value in full, also when it is an indirect object.
  void appendContents(std::string& text, QPDFObjectHandle value);
  void appendEntry(std::string& text, const std::string& key, QPDFObjectHandle value);
  /// As appendEntry, but a direct dictionary or array (`holder`'s value under `key`) is
  /// written once as an object of its own and named by reference.
  void appendSharedEntry(std::string& text, QPDFObjGen holder, const std::string& key,
                         QPDFObjectHandle value);
  void writeObject(int number, QPDFObjectHandle object);
  void writePending(QPDF& source);
  void put(std::string_view bytes);

  std::FILE* out_;
  std::vector<QPDFObjGen> pages_;
  std::map<QPDFObjGen, int> pageNumbers_;  ///< a page's first place in the output
  std::set<QPDFObjGen> repeated_;          ///< pages listed more than once
  /// Direct values of repeated pages (and of the nodes they inherit from) written as
  /// objects of their own, by holder and key.
  std::map<std::pair<QPDFObjGen, std::string>, int> sharedValues_;
  std::map<QPDFObjGen, int> numbers_;      ///< 0: written as null
  std::vector<QPDFObjGen> pending_;                  ///< numbered, not written yet
  std::vector<int64_t> offsets_;                     ///< by object number
  int64_t offset_ = 0;
  std::string catalogEntries_;  ///< added by addCatalogEntry
  int info_ = 0;                ///< the document information's object number; 0: none
};

}  // namespace pdf
