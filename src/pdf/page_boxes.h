#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/result.h"

namespace pdf {

/// A page box as written in the file: (x1, y1) from the first two numbers of the array,
/// (x2, y2) from the last two, in PDF points (before UserUnit), corners not reordered.
struct Rect {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
};

/// The boundaries of one page. MediaBox and CropBox include values inherited from the
/// page tree; the other three are only the page's own. A box is absent when the page has
/// none or its value is not a rectangle of four numbers.
struct PageBoundaries {
  std::optional<Rect> MediaBox;
  std::optional<Rect> CropBox;
  std::optional<Rect> TrimBox;
  std::optional<Rect> BleedBox;
  std::optional<Rect> ArtBox;
  int Rotate = 0;         ///< /Rotate as found (inherited), not normalised
  double UserUnit = 1.0;  ///< size of one unit in points (/UserUnit, default 1)
};

/// An input PDF opened for reading; the library reads it as a seekable byte source.
struct InputFile {
  std::string path;
  base::FilePtr file;
};

/// Opens `path` for reading. Error text: the system's message only, or "not a regular
/// file" for a device, a pipe or a folder, which are refused before anything is read.
base::Result<InputFile> OpenInput(const std::string& path);

/// The boundaries of every page of `input`, in page order, reading only the page tree
/// (no content streams). Repaired damage does not reach the terminal; its warnings are
/// appended to `warnings` when given. Error text: the library's message only.
base::Result<std::vector<PageBoundaries>> ReadPageBoundaries(
    InputFile& input, std::vector<std::string>* warnings = nullptr);

}  // namespace pdf
