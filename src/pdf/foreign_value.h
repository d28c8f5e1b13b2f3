#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace pdf {

/// `value`, an object of another document, as a value of `target`: direct arrays and
/// dictionaries are rebuilt item by item, scalars remade, and indirect objects copied by
/// the library, which turns a page it has already copied into its copy and any other
/// page into null (it never crosses into a page it was not asked to copy). Containers
/// nested deeper than any real file needs become null. Throws what the library throws.
QPDFObjectHandle CopyForeignValue(QPDF& target, QPDFObjectHandle value);

}  // namespace pdf
