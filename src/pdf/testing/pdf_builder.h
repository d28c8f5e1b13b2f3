#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "pdf/page_boxes.h"

namespace pdf::testing {

/// A widget of a text field, drawn by its own appearance stream (compressed, as form
/// writers store them) in the form's default font. Widgets of one name on several pages,
/// or twice on one page, are the widgets of one field.
struct Field {
  std::string Name;
  std::string Value;
  Rect Where{10, 10, 200, 30};
  /// False: a widget with a field's keys that the form does not list, so no field of it.
  bool Listed = true;
};

/// One node of the page tree of a test PDF: a page, or (with `IsPages`) an intermediate
/// /Pages node whose MediaBox, CropBox and Rotate its kids inherit.
struct Node {
  bool IsPages = false;
  std::vector<Node> Kids;              ///< only for /Pages nodes
  std::optional<Rect> MediaBox;        ///< written exactly as given (corners not reordered)
  std::optional<Rect> CropBox;
  std::optional<Rect> TrimBox;
  std::optional<Rect> BleedBox;
  std::optional<Rect> ArtBox;
  std::optional<int> Rotate;
  std::optional<double> UserUnit;
  bool IndirectBoxes = false;          ///< write box arrays (and their numbers) as indirect objects
  std::optional<long long> Count;      ///< a /Pages node's /Count as written, true or not
  std::string Text;                    ///< a line of text drawn on the page, if any
  std::vector<Field> Fields;           ///< only for pages: widgets of the document's form
};

/// A test PDF with what its catalog and document information carry beside the pages.
struct Document {
  Node Root;
  /// The form's default font (/AcroForm /DR /Font), under this resource name; fields'
  /// appearances and /DA use it. The form exists when some page has fields.
  std::string FormFont = "Helv";
  std::string FormBaseFont = "Helvetica";
  /// Further catalog entries in PDF syntax, such as "/Lang (de) /ViewerPreferences << >>".
  std::string Catalog;
  /// Document information entries in PDF syntax; no /Info when empty.
  std::string Info;
  /// The catalog's XMP metadata stream, as given; none when empty.
  std::string Metadata;
};

/// A page with the given media box.
Node Page(Rect media);

/// A /Pages node with the given kids.
Node Pages(std::vector<Node> kids);

/// The bytes of a PDF whose root page tree node is `root` (a /Pages node). The output is
/// byte-identical for the same input (static IDs, no timestamps).
std::string BuildPdf(const Node& root);

/// The bytes of the PDF `doc` describes, as byte-identical for the same input.
std::string BuildPdf(const Document& doc);

/// Writes BuildPdf(root) to `path`.
base::Result<void> WritePdf(const Node& root, const std::string& path);

/// Writes BuildPdf(doc) to `path`.
base::Result<void> WritePdf(const Document& doc, const std::string& path);

}  // namespace pdf::testing
