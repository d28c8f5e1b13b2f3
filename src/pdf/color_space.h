#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "pdf/color_function.h"

namespace pdf {

// Colour spaces, reduced to the one question colour detection asks: how far from neutral
// (grey) a colour is. A colour is taken to RGB in the plain way (grey g is g,g,g; CMYK
// r = (1-c)(1-k), g = (1-m)(1-k), b = (1-y)(1-k)) and its spread is the largest channel
// minus the smallest, 0 to 1. CalGray and CalRGB count as DeviceGray and DeviceRGB, an
// ICCBased space as its alternate or else by its number of components. In Lab the spread
// is the larger of |a*| and |b*| over 100. An Indexed colour is its palette entry in the
// base space; a Separation or DeviceN colour is its tint transform's result in the
// alternate space, except that the colorants All, None and Black are neutral by name.

struct ColorSpace;
using SpacePtr = std::shared_ptr<const ColorSpace>;

struct ColorSpace {
  enum class Kind { Gray, RGB, CMYK, Lab, Indexed, Special, Pattern };
  Kind kind = Kind::Gray;
  int components = 1;               ///< number of operands of a colour in this space
  double labRange[4] = {-100, 100, -100, 100};
  SpacePtr base;                    ///< Indexed: base; Special: alternate; Pattern: underlying
  int hival = 0;                    ///< Indexed
  std::string lookup;               ///< Indexed: the palette, components of base per entry
  FunctionPtr tint;                 ///< Special: tint transform
  bool neutralByName = false;       ///< Special: only the colorants All, None, Black
};

/// DeviceGray, DeviceRGB, DeviceCMYK, shared.
SpacePtr GraySpace();
SpacePtr RgbSpace();
SpacePtr CmykSpace();

/// The colour space `obj` names or is, names looked up in the /ColorSpace dictionary of
/// `resources` (which may be null). Abbreviations of inline images (/G, /RGB, /CMYK, /I)
/// are accepted. Nothing for a space this reader cannot use (the caller decides what that
/// means). Throws what the library throws.
SpacePtr ReadColorSpace(QPDFObjectHandle obj, QPDFObjectHandle resources);

/// The initial colour of `space` (black, or tint 1, or index 0).
std::vector<double> InitialColor(const ColorSpace& space);

/// How far the colour `values` of `space` is from neutral, 0 to 1 (see above). A Pattern
/// space has no spread of its own: 0. Missing values count as 0; a tint transform that
/// fails counts as colour (1), as no grey can be shown.
double Spread(const ColorSpace& space, std::span<const double> values);

/// True when no colour of `space` can be other than neutral (DeviceGray and its kin, a
/// colorant neutral by name, a palette over such a space), so its samples need no reading.
bool AlwaysNeutral(const ColorSpace& space);

}  // namespace pdf
