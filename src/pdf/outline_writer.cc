#include "pdf/outline_writer.h"

#include <set>

#include "pdf/named_destinations.h"

namespace pdf {
namespace {

// Deeper outlines than this are not met in practice; the limit keeps a damaged one from
// exhausting the stack.
constexpr int kMaxDepth = 64;
// Items read from one outline at most, against a chain that is long rather than looping.
constexpr size_t kMaxItems = 1000000;

// Number of items shown below `node` when it is open.
long long visibleBelow(const OutlineNode& node) {
  long long n = 0;
  for (const OutlineNode& child : node.Children) {
    ++n;
    if (child.Open) n += visibleBelow(child);
  }
  return n;
}

// Adds `items` under `parent`.
void addItems(QPDF& pdf, QPDFObjectHandle parent, const std::vector<OutlineNode>& items) {
  QPDFObjectHandle prev = QPDFObjectHandle::newNull();
  for (const OutlineNode& node : items) {
    // Handles are copied: their methods are not const.
    QPDFObjectHandle title = node.Title, dest = node.Dest, color = node.Color,
                     action = node.Action;
    QPDFObjectHandle item = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    item.replaceKey("/Title", title.isString() ? title : QPDFObjectHandle::newString(""));
    item.replaceKey("/Parent", parent);
    if (!dest.isNull()) {
      item.replaceKey("/Dest", dest);
    } else if (!action.isNull()) {
      item.replaceKey("/A", action);
    }
    if (!color.isNull()) item.replaceKey("/C", color);
    if (node.Flags != 0) item.replaceKey("/F", QPDFObjectHandle::newInteger(node.Flags));
    if (prev.isNull()) {
      parent.replaceKey("/First", item);
    } else {
      prev.replaceKey("/Next", item);
      item.replaceKey("/Prev", prev);
    }
    parent.replaceKey("/Last", item);
    if (!node.Children.empty()) {
      addItems(pdf, item, node.Children);
      const long long below = visibleBelow(node);
      item.replaceKey("/Count", QPDFObjectHandle::newInteger(node.Open ? below : -below));
    }
    prev = item;
  }
}

QPDFObjectHandle copyScalarArray(QPDFObjectHandle array) {
  QPDFObjectHandle out = QPDFObjectHandle::newArray();
  for (QPDFObjectHandle item : array.aitems()) {
    if (item.isNumber()) {
      out.appendItem(QPDFObjectHandle::newReal(item.getNumericValue(), 4));
    } else {
      out.appendItem(QPDFObjectHandle::newNull());
    }
  }
  return out;
}

struct Reader {
  NamedDestinations names;
  const std::function<QPDFObjectHandle(QPDFObjectHandle)>& mapDest;
  const std::function<QPDFObjectHandle(QPDFObjectHandle)>& copyAction;
  std::set<QPDFObjGen> visited;
  size_t items = 0;

  std::vector<OutlineNode> children(QPDFObjectHandle parent, int depth) {
    std::vector<OutlineNode> out;
    if (depth > kMaxDepth) return out;
    for (QPDFObjectHandle item = parent.getKey("/First"); item.isDictionary();
         item = item.getKey("/Next")) {
      // A direct item cannot be the target of a loop but is not expected either.
      if (item.isIndirect() && !visited.insert(item.getObjGen()).second) break;
      if (++items > kMaxItems) break;
      OutlineNode node;
      QPDFObjectHandle title = item.getKey("/Title");
      node.Title = QPDFObjectHandle::newString(title.isString() ? title.getStringValue() : "");
      QPDFObjectHandle dest = ExplicitDestination(names, item);
      if (!dest.isNull()) node.Dest = mapDest(dest);
      QPDFObjectHandle action = item.getKey("/A");
      if (dest.isNull() && copyAction && action.isDictionary() &&
          !action.getKey("/S").isNameAndEquals("/GoTo")) {
        node.Action = copyAction(action);
      }
      QPDFObjectHandle color = item.getKey("/C");
      if (color.isArray() && color.getArrayNItems() == 3) node.Color = copyScalarArray(color);
      QPDFObjectHandle flags = item.getKey("/F");
      if (flags.isInteger()) node.Flags = static_cast<int>(flags.getIntValue() & 3);
      QPDFObjectHandle count = item.getKey("/Count");
      node.Open = !count.isInteger() || count.getIntValue() >= 0;
      node.Children = children(item, depth + 1);
      out.push_back(std::move(node));
    }
    return out;
  }
};

}  // namespace

void SetOutline(QPDF& pdf, const std::vector<OutlineNode>& items) {
  QPDFObjectHandle root = pdf.getRoot();
  if (items.empty()) {
    root.removeKey("/Outlines");
    return;
  }
  QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
  addItems(pdf, outlines, items);
  OutlineNode top;
  top.Children = items;
  outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(visibleBelow(top)));
  root.replaceKey("/Outlines", outlines);
}

std::vector<OutlineNode> ReadOutline(
    QPDF& pdf, const std::function<QPDFObjectHandle(QPDFObjectHandle dest)>& mapDest,
    const std::function<QPDFObjectHandle(QPDFObjectHandle action)>& copyAction) {
  QPDFObjectHandle outlines = pdf.getRoot().getKey("/Outlines");
  if (!outlines.isDictionary()) return {};
  Reader reader{NamedDestinations(pdf), mapDest, copyAction, {}, 0};
  if (outlines.isIndirect()) reader.visited.insert(outlines.getObjGen());
  return reader.children(outlines, 0);
}

}  // namespace pdf
