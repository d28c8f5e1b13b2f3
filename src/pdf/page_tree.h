#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf/page_boxes.h"

namespace pdf {

// Walking the page tree: which objects are the pages, in which order, and what each
// inherits.
//
// The walk is ours, not the library's, for three reasons. The library's page list
// recurses once per level of the tree (a tree 25,000 levels deep crashes it), fails on
// any loop, and looks inherited values up along each page's /Parent key, which a damaged
// file can point anywhere. Here the tree is walked from the catalog with an explicit
// stack, and a page inherits MediaBox, CropBox, Rotate and Resources from the /Pages
// nodes on its way down from the root, as the PDF standard and common readers have it.
//
// Damage is repaired where the answer is plain: a /Pages node reached a second time (a
// loop, or a subtree listed twice) is skipped, so every node is read once and the walk
// costs time in proportion to the file; a kid that is not a dictionary is skipped; a
// page listed twice is kept twice, as readers show it; a catalog whose /Pages names a
// page or an inner node leads up to the top node; a catalog without a usable /Pages, or
// a tree that leads to no page at all, gets the file's page objects in file order; a
// page the library reads as null for a value beyond it is read again (salvage.h). A
// repeated page or a repaired tree makes the walk irregular: the library must then not
// walk the tree itself (see page_list.h).
//
// Nodes are read one of two ways. Skimming tokenizes a dictionary from its place in the
// file with the library's tokenizer and builds only the entries the walk needs, keeping
// nothing in the document's object cache (about 6 KB per page saved, half a second on a
// 10,000-page file); whatever it cannot read plainly (a stream, a nested value where a
// box belongs, a damaged object) is read through the library instead, node by node.
// Loading reads every node through the library, for callers that copy pages.

/// The entries of a page or /Pages node the walk uses; empty where the node has none
/// (an entry whose value is null counts as none). Resources is filled only by loading.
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
  std::optional<QPDFObjectHandle> Count;
  std::optional<QPDFObjectHandle> Resources;
  /// The node has a /Resources entry; skimming sees the key without building its value.
  bool HasResources = false;
  /// The node has an /Annots entry (annotations: links, form fields, ...).
  bool HasAnnots = false;
  /// Keys whose value is not as the file writes it: the library gave up on the node and
  /// it was read again (salvage.h), or, in WalkedPage::Inherited, such a key inherited.
  std::vector<std::string> Altered;
  /// With NodeReading::SkimForCopy, for pages: the resource dictionaries the page names
  /// through references (its /Resources and the /Font, /XObject, ... dictionaries in it).
  std::vector<QPDFObjGen> ResourceDicts;
  /// Where in the file the values of a few keys skimming does not build begin (-1: the
  /// node has no such key), so that a reader can parse just those later without having
  /// the library read the whole node. None when the node was not skimmed.
  struct ValueOffsets {
    qpdf_offset_t Contents = -1;
    qpdf_offset_t Annots = -1;
    qpdf_offset_t Resources = -1;
  };
  std::optional<ValueOffsets> SkimmedAt;
};

/// The entries of the dictionary `node` (none when it is not a dictionary).
NodeEntries EntriesOf(QPDFObjectHandle node);

/// One page as the walk finds it.
struct WalkedPage {
  QPDFObjectHandle Page;  ///< as listed in /Kids: an indirect reference or a direct dictionary
  NodeEntries Own;        ///< the page's own entries
  /// MediaBox, CropBox, Rotate and Resources of the nearest node above that has each.
  NodeEntries Inherited;
  bool Repeated = false;  ///< this page object was listed before
  /// The node each inherited value comes from (0 0: none is inherited).
  struct Origins {
    QPDFObjGen MediaBox, CropBox, Rotate, Resources;
  } From{};
};

/// The keys a page inherits, each with the node it comes from in `from` (0 0: none).
std::array<std::pair<const char*, QPDFObjGen>, 4> InheritedKeys(const WalkedPage::Origins& from);

/// What the walk found out about the tree as a whole.
struct WalkSummary {
  size_t Pages = 0;
  /// False when the library's own walk would not give the same pages with the same
  /// inherited values: a repair was made, a page repeats, a node or page is direct or
  /// of the wrong /Type, a /Parent does not name the node above, or the tree is deeper
  /// than the library walks safely.
  bool Regular = true;
  /// Every /Pages node's /Count is the number of pages the walk finds below it. Readers
  /// that trust /Count (to number pages, or to skip subtrees) see other pages where not.
  bool CountsRight = true;
};

/// How nodes are read; see above.
enum class NodeReading {
  Skim,  ///< tokenize from `file`, falling back to the library node by node
  Load,  ///< through the library, /Resources included
  /// Skimming, with each page's ResourceDicts collected (resource dictionaries given by
  /// reference are read through the library): what a copier needs to know whether pages
  /// share resources, without keeping the pages.
  SkimForCopy,
};

/// Walks the page tree of `pdf` and calls `onPage` for every page in page order. `file`
/// is the source `pdf` was opened from: skimming reads it, and with it a node the library
/// reads as null is read again (salvage.h); null when neither is wanted. Throws what the
/// library throws (a catalog that cannot be found, say), and "page N: the value of /Key
/// cannot be read" for a page whose size, rotation, contents or resources were not
/// read as written.
WalkSummary WalkPageTree(QPDF& pdf, NodeReading reading, const std::shared_ptr<InputSource>& file,
                         const std::function<void(const WalkedPage&)>& onPage);

/// The boundaries of a walked page: its own boxes, MediaBox/CropBox/Rotate inherited where
/// it has none; a page's own value wins even when it is not a rectangle.
PageBoundaries BoundariesOf(const WalkedPage& page);

}  // namespace pdf
