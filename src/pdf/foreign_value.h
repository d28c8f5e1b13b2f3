#pragma once

#include <map>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace pdf {

/// Source page object -> its copy in the target.
using PageCopies = std::map<QPDFObjGen, QPDFObjectHandle>;

/// `value`, an object of another document, as a value of `target`: direct arrays and
/// dictionaries are rebuilt item by item, scalars remade, a page of `pages` becomes its
/// copy and any other page null, and other indirect objects are copied by the library
/// (which within them likewise never crosses into a page it has not copied). Containers
/// nested deeper than any real file needs become null. Throws what the library throws.
QPDFObjectHandle CopyForeignValue(QPDF& target, QPDFObjectHandle value, const PageCopies& pages);

}  // namespace pdf
