#pragma once

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf/color_space.h"

namespace pdf {

// Whether an image shows colour, from its samples.
//
// A pixel is colour when its spread (color_space.h) exceeds kImagePixelSpread or the
// tolerance, whichever is larger, and an image is colour when at least
// kImageColorShare of its pixels, and at least kImageMinColorPixels, are (an image of
// fewer than 100 x kImageMinColorPixels pixels needs one in a hundred), or when its
// colour pixels cover at least kImageMinColorArea on paper at the size it is printed:
// a colour mark small in a large image is still colour on the sheet. The pixel test
// is coarser than the one for painted colours because lossy compression (JPEG) puts a
// few levels of colour noise into grey scans; the share is the one at which a colour
// part of an image still shows on a coarse rendering of a page it fills. Reading stops as
// soon as enough colour pixels are seen.
//
// Samples are decoded through the library (the lossless filters and DCT). Images of more
// than kImageFullScanPixels pixels are judged on a regular grid of about that many
// pixels. An image in a space that cannot show colour (grey, a palette of greys, a
// colorant neutral by name) is never decoded. An image whose samples cannot be decoded
// (JPX, JBIG2, an unknown filter, damaged data) is judged by its colour space alone: it
// is colour unless that space is always neutral; JBIG2 is one bit, so always neutral;
// JPX without a colour space is taken for colour.

inline constexpr double kImagePixelSpread = 0.1;
inline constexpr double kImageColorShare = 0.0001;
inline constexpr long kImageMinColorPixels = 3;
inline constexpr long kImageFullScanPixels = 4'000'000;
/// Square points of colour on paper that make an image colour, whatever its share:
/// one square millimetre.
inline constexpr double kImageMinColorAreaMm2 = 1.0;
inline constexpr double kImageMinColorArea = kImageMinColorAreaMm2 * (72 / 25.4) * (72 / 25.4);

/// The verdict on the image `image` (an image XObject, or an inline image made a stream),
/// whose colour space is `space` (null when it has none or it cannot be read), printed
/// over `printedArea` square points of the page (0: unknown, the share alone decides).
/// Throws nothing that the library throws while decoding: such an image is judged by
/// its space.
bool ImageIsColor(QPDFObjectHandle image, const SpacePtr& space, double tolerance, double printedArea = 0);

}  // namespace pdf
