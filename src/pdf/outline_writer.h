#pragma once

#include <functional>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "base/result.h"
#include "pdf/outline.h"

namespace pdf {

/// One outline item to write, in terms of the target document.
struct OutlineNode {
  QPDFObjectHandle Title = QPDFObjectHandle::newNull();  ///< a string object
  QPDFObjectHandle Dest = QPDFObjectHandle::newNull();   ///< explicit destination, or null
  /// An action that leads out of the document's pages (a web address, another file, a
  /// program, a script), written when there is no destination; or null.
  QPDFObjectHandle Action = QPDFObjectHandle::newNull();
  QPDFObjectHandle Color = QPDFObjectHandle::newNull();  ///< [r g b], or null
  int Flags = 0;                                         ///< 1 italic, 2 bold
  bool Open = true;                                      ///< children shown
  std::vector<OutlineNode> Children;
};

/// Makes `items` the whole outline of `pdf` (the catalog's /Outlines is replaced; no
/// outline at all when `items` is empty; the old outline's nodes become null, as
/// ReadOutline leaves them). Builds the dictionaries the library only reads:
/// /Parent, /Prev, /Next, /First, /Last, and /Count (open items: positive, the number
/// of visible descendants; closed ones: negative), the root's /Count being all visible
/// items. Throws what the library throws.
void SetOutline(QPDF& pdf, const std::vector<OutlineNode>& items);

/// The outline of `pdf` as nodes of `target` (which may be `pdf` itself): titles,
/// colours, flags and open state kept, destinations made explicit and led to the page
/// `mapPage` gives for their page in `pdf` (null: a page it cannot place; the item is
/// then kept without a destination), the view kept. An item whose action is not a go-to
/// within the document keeps its action, passed through `copyAction` when given (null:
/// the item has none). Walks with its own visited set and a depth limit, so a damaged
/// outline (a loop in its /Next chain) ends the walk instead of looping forever.
///
/// Reading takes the outline out of `pdf`: each node becomes null once read, as the
/// library would otherwise hold every item it read, at several times what the nodes cost,
/// until `pdf` goes. A dictionary the outline leads to that is not only an outline node
/// (a page, the catalog) is left alone.
std::vector<OutlineNode> ReadOutline(
    QPDF& pdf, const std::function<QPDFObjectHandle(QPDFObjectHandle page)>& mapPage,
    const std::function<QPDFObjectHandle(QPDFObjectHandle action)>& copyAction = {});

/// Refuses `items` whose pages lie outside 1..`pageCount`, whose first pages go backwards
/// among siblings, or whose first child lies before its parent's page.
base::Result<void> CheckOutlineItems(const std::vector<OutlineItem>& items, int64_t pageCount);

/// `items` (checked) as nodes leading to `pages` (item page n is pages[n-1]), top-level
/// entries open.
std::vector<OutlineNode> OutlineNodesFor(const std::vector<OutlineItem>& items,
                                         const std::vector<QPDFObjectHandle>& pages);

}  // namespace pdf
