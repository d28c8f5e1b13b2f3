#pragma once

#include <map>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

namespace pdf {

/// Copies the pages `pages` of `source` (taken from its page list, each carrying its
/// inherited attributes: PreparePageList) into `target` and returns the new page objects
/// in the same order, each with `parent` as its /Parent; adding them to the page tree is
/// the caller's work. A page listed twice yields two page objects.
///
/// Links and form fields keep working: the pages are copied first without their
/// annotations, so that when the annotations follow, every destination that names a
/// copied page is mapped to its copy (the library maps only pages it has already
/// copied; a destination on a page not copied becomes null and leads nowhere). Named
/// destinations are made explicit before that, since the target has no name tree to
/// look them up in (a full scan finds them also in a damaged name tree), and a structure
/// destination becomes the page its element is drawn on. Form fields are copied by the
/// library in one pass over all the pages, so a field whose widgets sit on several of them
/// stays one field; a field whose name the target's form already has (from another
/// input) is renamed, and every field is added to the target's form. `source` is changed in
/// memory only where destinations become explicit. Throws what the library throws.
///
/// With `naming`: the fields the copy renamed are noted, and fields a merge renamed get
/// their own names back where the target holds no other field of that name.
struct FieldNaming {
  /// Filled: each name the copy gave a field that clashed ("Customer+1") -> the field's
  /// /T as it was (a string object's bytes).
  std::map<std::string, std::string>* Renamed = nullptr;
  /// Names of `source`'s fields that a merge gave them -> their own /T (as Renamed).
  const std::map<std::string, std::string>* Restore = nullptr;
};
std::vector<QPDFObjectHandle> CopyPages(QPDF& target, QPDF& source,
                                        const std::vector<QPDFObjectHandle>& pages,
                                        QPDFObjectHandle parent, const FieldNaming& naming = {});

}  // namespace pdf
