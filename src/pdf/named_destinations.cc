#include "pdf/named_destinations.h"

#include <set>

#include "pdf/name_tree.h"

namespace pdf {
namespace {

// A destination value: an array, or a dictionary holding it under /D.
QPDFObjectHandle destinationArray(QPDFObjectHandle value) {
  if (value.isDictionary()) value = value.getKey("/D");
  return value.isArray() ? value : QPDFObjectHandle::newNull();
}

// The page a structure element is drawn on: its /Pg, else the first a kid names, looked
// for a few levels down (marked content of a kid carries the page of its element).
QPDFObjectHandle elementPage(QPDFObjectHandle element, int depth, std::set<QPDFObjGen>& seen) {
  if (!element.isDictionary() || depth > 32) return QPDFObjectHandle::newNull();
  if (element.isIndirect() && !seen.insert(element.getObjGen()).second) {
    return QPDFObjectHandle::newNull();
  }
  QPDFObjectHandle page = element.getKey("/Pg");
  if (page.isDictionary()) return page;
  QPDFObjectHandle kids = element.getKey("/K");
  if (kids.isDictionary()) return elementPage(kids, depth + 1, seen);
  if (!kids.isArray()) return QPDFObjectHandle::newNull();
  for (QPDFObjectHandle kid : kids.aitems()) {
    QPDFObjectHandle found = elementPage(kid, depth + 1, seen);
    if (!found.isNull()) return found;
  }
  return QPDFObjectHandle::newNull();
}

}  // namespace

void NamedDestinations::load() {
  loaded_ = true;
  QPDFObjectHandle root = pdf_.getRoot();
  QPDFObjectHandle names = root.getKey("/Names");
  if (names.isDictionary()) {
    for (auto& [name, value] : NameTreeEntries(names.getKey("/Dests"))) {
      QPDFObjectHandle dest = destinationArray(value);
      if (dest.isNull() || !byString_.emplace(name, dest).second) continue;
      all_.emplace_back(name, dest);
    }
  }
  QPDFObjectHandle dests = root.getKey("/Dests");
  if (dests.isDictionary()) {
    for (auto& [key, value] : dests.ditems()) {
      QPDFObjectHandle dest = destinationArray(value);
      if (dest.isNull()) continue;
      byName_.emplace(key, dest);
      // Names of this dictionary are written without the slash, as a link would quote them.
      const std::string plain = key.substr(1);
      if (byString_.count(plain) == 0) all_.emplace_back(plain, dest);
    }
  }
}

QPDFObjectHandle NamedDestinations::Resolve(QPDFObjectHandle name) {
  if (!name.isName() && !name.isString()) return QPDFObjectHandle::newNull();
  if (!loaded_) load();
  if (name.isName()) {
    auto it = byName_.find(name.getName());
    if (it != byName_.end()) return it->second;
    // Some writers name a tree entry by a name object.
    auto tree = byString_.find(name.getName().substr(1));
    return tree != byString_.end() ? tree->second : QPDFObjectHandle::newNull();
  }
  auto it = byString_.find(name.getStringValue());
  if (it != byString_.end()) return it->second;
  // An older file may look a string up in the dictionary.
  auto old = byName_.find("/" + name.getStringValue());
  return old != byName_.end() ? old->second : QPDFObjectHandle::newNull();
}

const std::vector<std::pair<std::string, QPDFObjectHandle>>& NamedDestinations::All() {
  if (!loaded_) load();
  return all_;
}

QPDFObjectHandle StructureDestinationPage(QPDFObjectHandle sd) {
  if (!sd.isArray() || sd.getArrayNItems() == 0) return QPDFObjectHandle::newNull();
  std::set<QPDFObjGen> seen;
  QPDFObjectHandle page = elementPage(sd.getArrayItem(0), 0, seen);
  if (page.isNull()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle out = QPDFObjectHandle::newArray({page});
  for (int i = 1; i < sd.getArrayNItems(); ++i) out.appendItem(sd.getArrayItem(i));
  if (out.getArrayNItems() == 1) out.appendItem(QPDFObjectHandle::newName("/Fit"));
  return out;
}

QPDFObjectHandle ExplicitDestination(NamedDestinations& names, QPDFObjectHandle dict) {
  // Asked for a key it lacks, the library makes a null object with a description: an
  // item or a link has one of the two keys, and a long outline has many items.
  QPDFObjectHandle null = QPDFObjectHandle::newNull();
  QPDFObjectHandle dest = dict.hasKey("/Dest") ? dict.getKey("/Dest") : null;
  QPDFObjectHandle action = dict.hasKey("/A") ? dict.getKey("/A") : null;
  const bool goTo = action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo");
  if (dest.isNull() && goTo) dest = action.getKey("/D");
  if (dest.isName() || dest.isString()) dest = names.Resolve(dest);
  if (dest.isArray()) return dest;
  if (goTo) return StructureDestinationPage(action.getKey("/SD"));
  return QPDFObjectHandle::newNull();
}

}  // namespace pdf
