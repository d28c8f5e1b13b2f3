#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace pdf {

/// The named destinations of one document: the catalog's /Names /Dests tree and the older
/// /Dests dictionary. The first lookup reads every name once (a full scan, NameTreeEntries),
/// so a name is found also where the tree's /Limits are wrong or its keys unsorted; later
/// lookups cost a map search. Only reads the document.
class NamedDestinations {
 public:
  explicit NamedDestinations(QPDF& pdf) : pdf_(pdf) {}

  /// The explicit destination array that `name` (a name or a string) stands for; null
  /// when it is not a name, not defined, or defined as something other than a destination.
  QPDFObjectHandle Resolve(QPDFObjectHandle name);

  /// Every name of the tree with its explicit destination, in tree order (a name listed
  /// twice: its first entry), then the names of the older dictionary not in the tree.
  const std::vector<std::pair<std::string, QPDFObjectHandle>>& All();

 private:
  void load();

  QPDF& pdf_;
  bool loaded_ = false;
  std::vector<std::pair<std::string, QPDFObjectHandle>> all_;
  std::map<std::string, QPDFObjectHandle> byString_;  ///< tree entries
  std::map<std::string, QPDFObjectHandle> byName_;    ///< the older dictionary's, by name
};

/// The explicit destination array of an outline item or annotation dictionary of `pdf`
/// (its /Dest, or the /D of a go-to action), named destinations looked up in `names`;
/// where the action names no usable /D, the page of its structure destination (/SD).
/// Null when it has none or the name is unknown.
QPDFObjectHandle ExplicitDestination(NamedDestinations& names, QPDFObjectHandle dict);

/// The destination `sd` (a structure destination: [element view...]) as an explicit one
/// on the page the element is drawn on (its /Pg, else the first of its kids' that has
/// one); null when no page is found.
QPDFObjectHandle StructureDestinationPage(QPDFObjectHandle sd);

}  // namespace pdf
