/*
 * Flattens a PDF name or number tree into a list of key and value pairs. Both functions run one
 * recursive walk and differ in the leaf key and in a callback that drops keys of the wrong type.
 * The visited set lives for one call.
 */
#include "pdf/name_tree.h"

#include <set>

namespace pdf {
namespace {

// Real trees are a few levels deep; this keeps a hostile one off the stack.
constexpr int kMaxDepth = 64;

template <typename Take>
void walk(QPDFObjectHandle node, const char* leafKey, int depth, std::set<QPDFObjGen>& seen,
          const Take& take) {
  if (!node.isDictionary() || depth > kMaxDepth) return;
  // Direct nodes have no object number to remember, so only the depth limit bounds their nesting.
  if (node.isIndirect() && !seen.insert(node.getObjGen()).second) return;
  QPDFObjectHandle leaf = node.getKey(leafKey);
  if (leaf.isArray()) {
    const int n = leaf.getArrayNItems();
    // With five items the pairs are (0,1) and (2,3); the last key, lacking a value, is dropped.
    for (int i = 0; i + 1 < n; i += 2) take(leaf.getArrayItem(i), leaf.getArrayItem(i + 1));
  }
  QPDFObjectHandle kids = node.getKey("/Kids");
  if (!kids.isArray()) return;
  for (QPDFObjectHandle kid : kids.aitems()) walk(kid, leafKey, depth + 1, seen, take);
}

}  // namespace

std::vector<std::pair<std::string, QPDFObjectHandle>> NameTreeEntries(QPDFObjectHandle root) {
  std::vector<std::pair<std::string, QPDFObjectHandle>> out;
  std::set<QPDFObjGen> seen;
  walk(root, "/Names", 0, seen, [&](QPDFObjectHandle key, QPDFObjectHandle value) {
    // Repeated keys all stay in the list; NamedDestinations::load keeps the first usable one.
    if (key.isString()) out.emplace_back(key.getStringValue(), value);
  });
  return out;
}

std::vector<std::pair<long long, QPDFObjectHandle>> NumberTreeEntries(QPDFObjectHandle root) {
  std::vector<std::pair<long long, QPDFObjectHandle>> out;
  std::set<QPDFObjGen> seen;
  walk(root, "/Nums", 0, seen, [&](QPDFObjectHandle key, QPDFObjectHandle value) {
    if (key.isInteger()) out.emplace_back(key.getIntValue(), value);
  });
  return out;
}

}  // namespace pdf
