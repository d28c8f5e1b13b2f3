#pragma once

// For tests only: what qpdf's JSON output (`qpdf --json=2`, run inside the test process
// like the qpdf command line, so also under wine) says of a written PDF, a reader
// independent of the code that wrote it. An outline is given as lines
// "<title> @<page> <view> [colour] [open|closed] [bold] [italic]", children indented by
// two spaces, so a test compares a whole outline with one text.

#include <optional>
#include <string>
#include <vector>

namespace pdf::testing {

/// The outline of the PDF at `path` as lines (see above), "" for none, or nothing when
/// qpdf could not read the file.
std::optional<std::string> ReadOutline(const std::string& path);

/// The media box width and height of each page of the PDF at `path` in points, as
/// "<w>x<h>" in page order (inherited boxes included; "?" for a page without one), or
/// nothing when qpdf could not read the file: tells which page of which input landed where.
std::optional<std::vector<std::string>> QpdfPageSizes(const std::string& path);

/// The number of pages of the PDF at `path` as qpdf counts them, or -1.
long long QpdfPageCount(const std::string& path);

/// What `qpdf --show-npages` prints for the PDF at `path`, or -1: the same count without
/// a JSON text of every page, for files of hundreds of thousands of pages.
long long QpdfShowNpages(const std::string& path);

}  // namespace pdf::testing
