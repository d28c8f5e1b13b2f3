#include "pdf/outline_writer.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "pdf/named_destinations.h"

namespace pdf {
namespace {

// Deeper outlines than this are not met in practice; the limit keeps a damaged one from
// exhausting the stack.
constexpr int kMaxDepth = 64;
// Items read from one outline at most, against a chain that is long rather than looping.
constexpr size_t kMaxItems = 1000000;
// Distinct destinations of one outline remembered for sharing (see Reader::dests).
constexpr size_t kSharedDests = 4096;

// Adds `items` under `parent`; returns the number of items shown below `parent` when it
// is open.
long long addItems(QPDF& pdf, QPDFObjectHandle parent,
                   const std::vector<OutlineNode>& items) {
  QPDFObjectHandle prev = QPDFObjectHandle::newNull();
  long long visible = 0;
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
    ++visible;
    if (!node.Children.empty()) {
      const long long below = addItems(pdf, item, node.Children);
      item.replaceKey("/Count", QPDFObjectHandle::newInteger(node.Open ? below : -below));
      if (node.Open) visible += below;
    }
    prev = item;
  }
  return visible;
}

// Names and numbers of the outline read, each made once and shared by every array that
// holds it: a destination's view is a name and up to four numbers, and a library object
// costs a few hundred bytes however small its value.
class Scalars {
 public:
  QPDFObjectHandle name(const std::string& name) {
    auto [it, added] = names_.try_emplace(name);
    if (added) it->second = QPDFObjectHandle::newName(name);
    return it->second;
  }
  QPDFObjectHandle number(double value) {
    auto [it, added] = numbers_.try_emplace(value);
    if (added) it->second = QPDFObjectHandle::newReal(value, 4);
    return it->second;
  }
  QPDFObjectHandle null() { return null_; }
  // `value` if a name or a number, else null.
  QPDFObjectHandle scalar(QPDFObjectHandle value) {
    if (value.isName()) return name(value.getName());
    if (value.isNumber()) return number(value.getNumericValue());
    return null_;
  }

 private:
  std::map<std::string, QPDFObjectHandle> names_;
  std::map<double, QPDFObjectHandle> numbers_;
  QPDFObjectHandle null_ = QPDFObjectHandle::newNull();
};

// `dict`'s value under `key`, or `null`. Asked for a key it lacks, the library makes a
// null object with a description, an allocation or two; an outline item lacks most of
// the keys read here.
QPDFObjectHandle entry(QPDFObjectHandle dict, const char* key, QPDFObjectHandle null) {
  return dict.hasKey(key) ? dict.getKey(key) : null;
}

// Lets go of `node`, a node of the outline of `pdf` read for the last time: its
// dictionary becomes null. The library keeps every object it has read until the
// document goes, and an item takes a few kilobytes there, many times what it takes once
// read. Nothing but the outline refers to an outline node; a dictionary that shows it is
// something else as well (a /Type other than /Outlines, an item whose /Parent is not
// `parent`, the node it was reached from) is kept, as a damaged outline may lead to a
// page or the catalog.
void release(QPDF& pdf, QPDFObjectHandle node, std::optional<QPDFObjGen> parent) {
  if (!node.isIndirect() || !node.isDictionary()) return;
  if (node.hasKey("/Type") && !(node.getKey("/Type").isNameAndEquals("/Outlines") && !parent)) {
    return;
  }
  if (parent && node.getKey("/Parent").getObjGen() != *parent) return;
  pdf.replaceObject(node.getObjGen(), QPDFObjectHandle::newNull());
}

// Lets go of every node of the outline `pdf` has now, which is about to be replaced: the
// library reads every object of a file before it makes a new one or writes the file,
// and the old items need not be among them. Walks the tree with its own stack and
// visited set, so a loop or a deep tree ends the walk.
void releaseOutline(QPDF& pdf) {
  QPDFObjectHandle outlines = pdf.getRoot().getKey("/Outlines");
  if (!outlines.isIndirect() || !outlines.isDictionary()) return;
  std::set<QPDFObjGen> seen{outlines.getObjGen()};
  // Each item with the node it was reached from as parent.
  std::vector<std::pair<QPDFObjectHandle, QPDFObjGen>> todo{
      {outlines.getKey("/First"), outlines.getObjGen()}};
  while (!todo.empty() && seen.size() < kMaxItems) {
    auto [item, parent] = todo.back();
    todo.pop_back();
    if (!item.isIndirect() || !item.isDictionary() || !seen.insert(item.getObjGen()).second) {
      continue;
    }
    todo.emplace_back(item.getKey("/Next"), parent);
    todo.emplace_back(item.getKey("/First"), item.getObjGen());
    release(pdf, item, parent);
  }
  release(pdf, outlines, std::nullopt);
}

struct Reader {
  QPDF& pdf;
  NamedDestinations names;
  const std::function<QPDFObjectHandle(QPDFObjectHandle)>& mapPage;
  const std::function<QPDFObjectHandle(QPDFObjectHandle)>& copyAction;
  std::set<QPDFObjGen> visited;
  size_t items = 0;
  Scalars scalars;

  // Destinations made so far, by their text: many items of an outline lead to one page
  // with one view, and they share one array, which costs the library some 500 bytes.
  // Only the first kSharedDests are remembered, so an outline whose destinations all
  // differ pays little for the table.
  std::unordered_map<std::string, QPDFObjectHandle> dests{};

  // `dest` led to the page mapPage gives for its page, the view's parameters remade;
  // null when it does not name a page mapPage knows (a page number, a missing page).
  QPDFObjectHandle mapDest(QPDFObjectHandle dest) {
    if (!dest.isArray() || dest.getArrayNItems() == 0) return scalars.null();
    QPDFObjectHandle page = dest.getArrayItem(0);
    if (!page.isIndirect()) return scalars.null();
    QPDFObjectHandle target = mapPage(page);
    if (target.isNull()) return scalars.null();
    std::vector<QPDFObjectHandle> out{target};
    // The target page is an object of its own, written as a reference.
    std::string key = target.unparse();
    for (int i = 1; i < dest.getArrayNItems(); ++i) {
      out.push_back(scalars.scalar(dest.getArrayItem(i)));
      key += ' ';
      key += out.back().unparse();
    }
    if (auto it = dests.find(key); it != dests.end()) return it->second;
    QPDFObjectHandle made = QPDFObjectHandle::newArray(out);
    if (dests.size() < kSharedDests) dests.emplace(std::move(key), made);
    return made;
  }

  // `color`, an array, with its numbers kept and anything else made null.
  QPDFObjectHandle copyColor(QPDFObjectHandle color) {
    std::vector<QPDFObjectHandle> out;
    for (QPDFObjectHandle c : color.aitems()) {
      out.push_back(c.isNumber() ? scalars.number(c.getNumericValue()) : scalars.null());
    }
    return QPDFObjectHandle::newArray(out);
  }

  // The items of the chain that starts at `first`, below the node `parent`, each let go
  // of in `pdf` once read.
  std::vector<OutlineNode> children(QPDFObjectHandle first, QPDFObjGen parent, int depth) {
    std::vector<OutlineNode> out;
    if (depth > kMaxDepth) return out;
    QPDFObjectHandle next;
    for (QPDFObjectHandle item = first; item.isDictionary(); item = next) {
      // A direct item cannot be the target of a loop but is not expected either.
      if (item.isIndirect() && !visited.insert(item.getObjGen()).second) break;
      if (++items > kMaxItems) break;
      // What the item lacks is the one shared null, not an object of its own per node.
      const QPDFObjectHandle null = scalars.null();
      OutlineNode node{.Title = null, .Dest = null, .Action = null, .Color = null, .Flags = 0,
                       .Open = true, .Children = {}};
      QPDFObjectHandle title = item.getKey("/Title");
      node.Title = QPDFObjectHandle::newString(title.isString() ? title.getStringValue() : "");
      QPDFObjectHandle dest = ExplicitDestination(names, item);
      if (!dest.isNull()) node.Dest = mapDest(dest);
      QPDFObjectHandle action = entry(item, "/A", null);
      if (dest.isNull() && copyAction && action.isDictionary() &&
          !action.getKey("/S").isNameAndEquals("/GoTo")) {
        node.Action = copyAction(action);
      }
      QPDFObjectHandle color = entry(item, "/C", null);
      if (color.isArray() && color.getArrayNItems() == 3) node.Color = copyColor(color);
      QPDFObjectHandle flags = entry(item, "/F", null);
      if (flags.isInteger()) node.Flags = static_cast<int>(flags.getIntValue() & 3);
      QPDFObjectHandle count = entry(item, "/Count", null);
      node.Open = !count.isInteger() || count.getIntValue() >= 0;
      QPDFObjectHandle firstChild = entry(item, "/First", null);
      next = entry(item, "/Next", null);
      const QPDFObjGen self = item.getObjGen();
      release(pdf, item, parent);
      node.Children = children(firstChild, self, depth + 1);
      out.push_back(std::move(node));
    }
    return out;
  }
};

}  // namespace

void SetOutline(QPDF& pdf, const std::vector<OutlineNode>& items) {
  QPDFObjectHandle root = pdf.getRoot();
  releaseOutline(pdf);
  if (items.empty()) {
    root.removeKey("/Outlines");
    return;
  }
  QPDFObjectHandle outlines = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
  outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
  const long long visible = addItems(pdf, outlines, items);
  outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(visible));
  root.replaceKey("/Outlines", outlines);
}

std::vector<OutlineNode> ReadOutline(
    QPDF& pdf, const std::function<QPDFObjectHandle(QPDFObjectHandle page)>& mapPage,
    const std::function<QPDFObjectHandle(QPDFObjectHandle action)>& copyAction) {
  QPDFObjectHandle outlines = pdf.getRoot().getKey("/Outlines");
  if (!outlines.isDictionary()) return {};
  Reader reader{pdf, NamedDestinations(pdf), mapPage, copyAction, {}, 0, {}};
  if (outlines.isIndirect()) reader.visited.insert(outlines.getObjGen());
  QPDFObjectHandle first = outlines.getKey("/First");
  const QPDFObjGen self = outlines.getObjGen();
  release(pdf, outlines, std::nullopt);
  return reader.children(first, self, 0);
}

}  // namespace pdf
