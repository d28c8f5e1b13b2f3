#include "pdf/foreign_value.h"

namespace pdf {
namespace {

// Direct nesting deeper than this is hostile; the library refuses to parse much more.
constexpr int kMaxDepth = 100;

QPDFObjectHandle copy(QPDF& target, QPDFObjectHandle value, const PageCopies& pages, int depth) {
  if (value.isIndirect()) {
    auto page = pages.find(value.getObjGen());
    if (page != pages.end()) return page->second;
    // Asked for at the top, the library would copy a page whole.
    if (value.isPageObject()) return QPDFObjectHandle::newNull();
    return target.copyForeignObject(value);
  }
  if (depth > kMaxDepth) return QPDFObjectHandle::newNull();
  // Remade rather than shared: a direct value read from a file belongs to its document,
  // which the target would refuse.
  if (value.isArray()) {
    QPDFObjectHandle out = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle item : value.aitems()) out.appendItem(copy(target, item, pages, depth + 1));
    return out;
  }
  if (value.isDictionary()) {
    QPDFObjectHandle out = QPDFObjectHandle::newDictionary();
    for (auto& [key, item] : value.ditems()) {
      if (!item.isNull()) out.replaceKey(key, copy(target, item, pages, depth + 1));
    }
    return out;
  }
  if (value.isName()) return QPDFObjectHandle::newName(value.getName());
  if (value.isString()) return QPDFObjectHandle::newString(value.getStringValue());
  if (value.isInteger()) return QPDFObjectHandle::newInteger(value.getIntValue());
  if (value.isReal()) return QPDFObjectHandle::newReal(value.getRealValue());
  if (value.isBool()) return QPDFObjectHandle::newBool(value.getBoolValue());
  // Streams are always indirect; null and anything else is nothing.
  return QPDFObjectHandle::newNull();
}

}  // namespace

QPDFObjectHandle CopyForeignValue(QPDF& target, QPDFObjectHandle value, const PageCopies& pages) {
  return copy(target, value, pages, 0);
}

}  // namespace pdf
