#pragma once

// For tests: poppler's programs as an independent reader of the files the program writes,
// to see what a print of them shows.

#include <optional>
#include <string>

namespace pdf::testing {

/// Whether pdftotext and pdftoppm can be run here.
bool PopplerInstalled();

/// The text poppler finds in the PDF at `path` (page by page, pages separated by form
/// feeds); nothing when poppler is not installed or cannot read the file.
std::optional<std::string> PopplerText(const std::string& path);

/// Page `page` (1-based) of the PDF at `path` as poppler renders it at `dpi`, in grey
/// (the bytes of a PGM image); nothing when poppler is not installed or renders no such
/// page.
std::optional<std::string> PopplerPage(const std::string& path, int page, int dpi);

}  // namespace pdf::testing
