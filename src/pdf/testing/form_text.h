#pragma once

#include <string>

namespace pdf::testing {

/// The form of the PDF at `path` as text, for comparisons: "fields:" and the full names of
/// the fields its /AcroForm /Fields leads to (terminal fields, in tree order); then a line
/// per page with the full name of each of its widgets' fields ("(no field)" for a widget
/// that is no field of the form), "-" for a page without widgets; then, when there are
/// any, "widgets on no page:" and the count of the form's widgets that no page holds.
/// "error: ..." when the file cannot be read.
std::string DescribeForm(const std::string& path);

/// The value of the catalog's entry `key` in the PDF at `path`, written out with its
/// references followed; "null" when there is none, "error: ..." when the file cannot be
/// read.
std::string CatalogValue(const std::string& path, const std::string& key);

}  // namespace pdf::testing
