#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace pdf {

// JPEG (DCT) image data decoded for colour detection, row by row, by the JPEG library
// itself rather than through the PDF library's pipeline. Three reasons: decoding stops
// at the row the caller asks it to without an exception crossing either library (an
// exception thrown into the PDF library's decrypting pipeline made it finish a freed
// AES cipher: the program ended with SIGSEGV); the library's messages about damaged
// data ("Corrupt JPEG data: ...") are kept, never printed; and data with decode
// parameters is decoded, as readers do (the PDF library refuses it).

/// What the data holds, once its header is read.
struct JpegHeader {
  int width = 0;
  int height = 0;
  int components = 0;  ///< 1 (grey), 3 (RGB) or 4 (CMYK), as decoded
};

enum class JpegOutcome {
  Decoded,  ///< every row was handed over, or the caller stopped
  Damaged,  ///< the data broke off or is corrupt: the rows handed over are all there is
  Refused,  ///< no image could be decoded (no header, an unsupported kind, too large)
};

/// Decodes `data`. `start` is told the header before any row and returns false to decode
/// nothing; `row` gets each row of width x components 8-bit samples, top down, and
/// returns false to stop. `colorTransform` is the /ColorTransform decode parameter when
/// given (0: the three or four channels are stored as they are, 1: as YCbCr / YCCK); else
/// the data's own markers decide. Never throws; neither may the callbacks.
JpegOutcome DecodeJpeg(std::string_view data, std::optional<int> colorTransform,
                       const std::function<bool(const JpegHeader&)>& start,
                       const std::function<bool(const unsigned char*)>& row);

}  // namespace pdf
