#pragma once

#include <map>
#include <memory>
#include <optional>

#include <qpdf/InputSource.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFTokenizer.hh>
#include <qpdf/QPDFXRefEntry.hh>

namespace pdf {

/// The /F (flags) entry of the annotation dictionary `id`, 0 when it has none, read by
/// tokenizing the object where `xref` puts it in `file` (the source the document was
/// opened from): the library neither builds nor keeps the annotation. A page of links
/// lists a hundred or more annotations, and only those that print are drawn, so most are
/// never read whole. Nothing when that is not plain: an object in an object stream, a
/// place that does not hold "id gen obj << ... >> endobj", /F that is not a direct
/// integer of the int range, a key given twice, nesting deeper than the library reads, or
/// any token the library would warn about. The caller then reads the annotation through
/// the library. Never throws.
std::optional<int> SkimAnnotationFlags(const std::shared_ptr<InputSource>& file, QPDFTokenizer& tokenizer,
                                       const std::map<QPDFObjGen, QPDFXRefEntry>& xref,
                                       QPDFObjGen id);

}  // namespace pdf
