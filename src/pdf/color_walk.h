#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdf/color_space.h"
#include "pdf/copy_depth.h"
#include "pdf/page_boxes.h"

namespace pdf {

// The content walk: whether a page paints anything in colour, read from its drawing
// instructions.
//
// The page's content streams are decoded through the library and scanned with a small
// tokenizer of our own (the library's parser builds an object per token, which costs
// several times more). A graphics-state stack (q/Q) keeps the fill and stroke colour
// spaces and colours, the transformation matrix and the text render mode. What paints:
// filled and stroked paths, text (render modes 3 and 7 paint nothing; a Type 3 font's
// glyphs as their procedures paint, see GlyphPaint), images and inline
// images (color_image.h; a stencil mask paints the fill colour), shadings (`sh`, and
// shading patterns), tiling patterns (their own content, or for uncoloured ones the colour
// given with them), form XObjects with their own resources, and the normal appearance of
// every annotation that prints. A colour that is set and never painted does not count.
// Paths, images, forms and shadings wholly outside the visible box (the crop box within
// the media box) or wholly outside the clip do not count either. The clip is kept as a
// box: the bounding box, on the page, of each clipping path (W, W*) and of each form's
// /BBox, cut down one by another; text clipping modes leave it as it is. Text counts
// when a box it cannot reach beyond meets the clip (bounded without reading glyph
// widths: two ems a byte; a Type 3 or vertical font's text wherever the clip is not
// empty), an annotation's appearance when its rectangle meets the visible box. These
// boxes only ever show too much, so they never make a page grey.
//
// The walk stops at the first colour it paints. Verdicts on images, patterns, shadings
// and Type 3 glyphs (which do not depend on the page they are used on) are kept for the
// whole document in ColorCache, so an image shared by many pages is decoded once. Forms
// are followed as deep as the library follows them when it copies a page (kCopyDepthLimit;
// a Type 3 glyph's procedure counts as a form) and as the stack the walk runs on holds, a
// form that contains itself is not entered again, and a page runs at most kMaxOperators
// operators. A page whose drawing goes past these is not judged by the part the walk saw:
// PageIsColor throws, and the page counts as colour with its problem.

inline constexpr int kMaxFormDepth = static_cast<int>(kCopyDepthLimit);
inline constexpr long kMaxOperators = 50'000'000;

/// What one glyph of a Type 3 font paints. A glyph that begins with d1 paints in the
/// colour of the text that shows it; one that begins with d0 paints its own colours, and
/// where it sets none, the text's fill or stroke colour.
struct GlyphPaint {
  bool d1 = false;
  bool ownColour = false;  ///< d0: it paints a colour of its own
  bool usesFill = false;   ///< d0: it paints with the text's fill colour
  bool usesStroke = false; ///< d0: it paints with the text's stroke colour
};

/// Verdicts that hold for every page of one document.
struct ColorCache {
  std::map<std::pair<QPDFObjGen, int64_t>, bool> images;  ///< by image and printed size
  std::map<QPDFObjGen, bool> patterns;
  std::map<QPDFObjGen, bool> shadings;
  std::map<std::pair<QPDFObjGen, std::string>, SpacePtr> spaces;
  /// Type 3 glyphs by font, the resources their procedures read when the font has none,
  /// and glyph name.
  std::map<std::tuple<QPDFObjGen, QPDFObjGen, std::string>, GlyphPaint> glyphs;
  /// The glyph name of each code of a Type 3 font, from its /Encoding /Differences.
  std::map<QPDFObjGen, std::vector<std::string>> glyphNames;
  /// Annotations (indirect objects) read by the last page's walk that print nothing,
  /// whatever page lists them: the reader of a document that is never written may let
  /// them go, as a null annotation prints nothing either.
  std::vector<QPDFObjGen> unprinted;
  /// Reads an annotation's /F without the library building it (annotation_flags.h), or
  /// nothing; the walk then reads the annotation through the library. Unset: always
  /// through the library.
  std::function<std::optional<int>(QPDFObjGen)> annotationFlags;
  /// The address on the stack the walk starts from and how far below it the walk may go
  /// (0: no bound but the depth).
  /// The layers (optional content groups) that do not print; read when first asked.
  std::optional<std::set<QPDFObjGen>> layersOff;
  uintptr_t stackBase = 0;
  size_t stackBudget = 0;
};

/// One page to judge: the values of its /Contents and /Annots, the resources it has or
/// inherits, and its visible box (VisibleBox).
struct PageDrawing {
  QPDFObjectHandle Contents = QPDFObjectHandle::newNull();
  QPDFObjectHandle Annots = QPDFObjectHandle::newNull();
  QPDFObjectHandle Resources = QPDFObjectHandle::newNull();
  std::optional<Rect> Visible;  ///< none: everything the page paints counts as visible
};

/// The crop box within the media box, corners in order; none without a media box (as
/// PageBoundaries has them: a box that is not four numbers is none).
std::optional<Rect> VisibleBox(const std::optional<Rect>& mediaBox,
                               const std::optional<Rect>& cropBox);

/// True when `page` paints something in colour: a colour whose spread exceeds `tolerance`
/// (color_space.h). Throws what the library throws (a content stream that cannot be
/// decoded, say); the caller decides what an unreadable page is.
bool PageIsColor(QPDF& pdf, const PageDrawing& page, double tolerance, ColorCache& cache);

}  // namespace pdf
