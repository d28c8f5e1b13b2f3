#pragma once

#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

namespace pdf {

/// Every entry of the name tree `root` (its /Names leaves under /Kids), in tree order.
/// /Limits are not trusted: a tree whose limits are wrong or whose keys are unsorted
/// still yields all its entries. A node met twice is read once, and a tree deeper than
/// any real one is cut, so a damaged tree ends the walk. Throws what the library throws.
std::vector<std::pair<std::string, QPDFObjectHandle>> NameTreeEntries(QPDFObjectHandle root);

/// The same for a number tree (/Nums leaves); keys that are not integers are left out.
std::vector<std::pair<long long, QPDFObjectHandle>> NumberTreeEntries(QPDFObjectHandle root);

}  // namespace pdf
