#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf/foreign_value.h"

namespace pdf {

/// A catalog entry for a new document: its key and value.
using CatalogEntry = std::pair<std::string, QPDFObjectHandle>;

/// What of `source`'s catalog decides how pages copied out of it print or are found, for
/// an output holding the pages `indexes` (0-based positions in the source's page list, in
/// output order; `pages` the page objects): optional content (/OCProperties with the groups
/// the output uses, `uses` telling which objects of the source it holds, and the default
/// and other configurations' lists pruned to them, so a layer hidden in the source stays
/// hidden), the output intents, /Lang, page labels of the pages kept, and the named
/// destinations on pages kept (/Names /Dests), the print settings (/ViewerPreferences,
/// its /PrintPageRange in the output's page numbers) and, for a PDF/X file
/// (IdentificationInfo), its XMP /Metadata as it is. Values are in `source`'s terms: new direct
/// containers over its objects, pages named being pages of the source. Throws what the
/// library throws.
std::vector<CatalogEntry> CatalogForPages(QPDF& source, const std::vector<size_t>& indexes,
                                          const std::vector<QPDFObjectHandle>& pages,
                                          const std::function<bool(QPDFObjGen)>& uses);

/// The document information entries that identify `source` as a PDF/X file for a
/// workflow: its /GTS_ entries (/GTS_PDFXVersion ...) and /Trapped; none when it has no
/// /GTS_ entry. Values are `source`'s. Throws what the library throws.
std::vector<CatalogEntry> IdentificationInfo(QPDF& source);

/// `source`'s output intents and /Lang as text, for telling whether two documents have the
/// same: the values written out, each stream as a digest of its data. Throws what the
/// library throws.
std::string IntentText(QPDF& source);

/// The objects of `source` reached from `pages` (not through /Parent, nor into other
/// pages): what a copy of those pages holds.
std::function<bool(QPDFObjGen)> ReachedFrom(const std::vector<QPDFObjectHandle>& pages);

/// One input of a merge: its catalog entries for all its pages, copied into the target.
struct MergedCatalogPart {
  std::vector<CatalogEntry> Entries;  ///< in the target's terms
  size_t FirstPage = 0;               ///< its first page's 0-based position in the target
  size_t PageCount = 0;               ///< how many pages it gave the target
  std::vector<CatalogEntry> Info;     ///< its IdentificationInfo, in the target's terms
};

/// Sets on `target`'s catalog what `parts` (the inputs in order) carry: the union of their
/// optional-content groups with each input's hidden groups kept hidden, the first input's
/// output intents and /Lang, each input's page labels on its range (plain numbers for an
/// input without any, when another has some), and every input's named destinations, a
/// name already taken getting " (2)", " (3)"..., the first input's print settings with
/// the pages each input would print and the copies they agree on, and the PDF/X
/// identification (document information entries, the first input's XMP metadata) when
/// every input carries the same. Throws what the library throws.
void SetMergedCatalog(QPDF& target, const std::vector<MergedCatalogPart>& parts);

}  // namespace pdf
