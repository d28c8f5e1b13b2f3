#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace pdf {

// Reading again a dictionary the library gave up on.
//
// The library reads a whole object as null when one value in it is beyond what it takes:
// an integer that does not fit 64 bits (a private key /Foo 99999999999999999999999), or
// arrays and dictionaries nested more than 500 levels deep. A page object like that
// would vanish from the page list although every other reader shows it. Here such an
// object is read again token by token: a too-large integer becomes a real of the same
// value (written "digits.0", which every reader takes), a too-deep value is left out, and
// the keys where either happened are named, so the caller can refuse a page whose size,
// rotation or contents are among them.

/// A dictionary read again, with the top-level keys whose value is not as written.
struct SalvagedDictionary {
  QPDFObjectHandle Dictionary;       ///< direct; references resolve in the same document
  std::vector<std::string> Altered;  ///< keys whose value was changed or left out
};

/// Reads the dictionary of object `id` of `pdf` from `offset` (where the cross-reference
/// table puts it) in `file` (the source the document was opened from). Nothing when the
/// file does not hold "N G obj << ... >>" there, the object is a stream, or it holds
/// anything else the tokens do not make plain. Never throws.
std::optional<SalvagedDictionary> SalvageDictionary(QPDF& pdf,
                                                    const std::shared_ptr<InputSource>& file,
                                                    QPDFObjGen id, qpdf_offset_t offset);

/// Whether `digits` (an integer token) fits a 64-bit integer, as the library needs.
bool FitsInteger(const std::string& digits);

/// How deep the library nests arrays and dictionaries, the object itself counted as 1.
constexpr size_t kLibraryNesting = 500;

}  // namespace pdf
