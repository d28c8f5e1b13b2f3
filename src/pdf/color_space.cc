/*
 * Turns PDF colour space objects into ColorSpace records and measures how far a colour in one lies
 * from grey. ReadColorSpace descends through readSpace and byName, which call each other for names
 * and nested spaces, and returns null for a space it cannot use. Spread and AlwaysNeutral later
 * follow the base pointers set during reading, so the checks made there are what let them
 * dereference base and tint without testing for null. The grey, RGB and CMYK spaces are single
 * objects shared by every user.
 */
#include "pdf/color_space.h"

#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

SpacePtr device(ColorSpace::Kind kind, int components) {
  auto s = std::make_shared<ColorSpace>();
  s->kind = kind;
  s->components = components;
  return s;
}

SpacePtr byComponents(int n) {
  if (n == 1) return GraySpace();
  if (n == 3) return RgbSpace();
  if (n == 4) return CmykSpace();
  return nullptr;
}

SpacePtr readSpace(QPDFObjectHandle obj, QPDFObjectHandle resources, int depth);

// Device names are matched before the resources, so a /ColorSpace entry under such a name is not
// consulted. A name found there is read with null resources: it may lead to an array or a device
// name, but not to a second lookup.
SpacePtr byName(const std::string& name, QPDFObjectHandle resources, int depth) {
  if (name == "/DeviceGray" || name == "/G" || name == "/CalGray") return GraySpace();
  if (name == "/DeviceRGB" || name == "/RGB" || name == "/CalRGB") return RgbSpace();
  if (name == "/DeviceCMYK" || name == "/CMYK") return CmykSpace();
  if (name == "/Pattern") return device(ColorSpace::Kind::Pattern, 0);
  if (resources.isDictionary()) {
    QPDFObjectHandle spaces = resources.getKey("/ColorSpace");
    if (spaces.isDictionary() && spaces.hasKey(name)) {
      return readSpace(spaces.getKey(name), QPDFObjectHandle::newNull(), depth + 1);
    }
  }
  return nullptr;
}

// An Indexed palette may be stored either way. A stream is decoded here, and a decoding error
// passes to the caller as an exception.
std::string stringOrStream(QPDFObjectHandle obj) {
  if (obj.isString()) return obj.getStringValue();
  if (obj.isStream()) {
    std::shared_ptr<Buffer> data = obj.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
  return {};
}

SpacePtr readSpace(QPDFObjectHandle obj, QPDFObjectHandle resources, int depth) {
  // Each nested space or name lookup adds one to the depth, so a space that refers to itself ends
  // in null rather than in endless recursion.
  if (depth > 8) return nullptr;
  if (obj.isName()) return byName(obj.getName(), resources, depth);
  if (!obj.isArray() || obj.getArrayNItems() == 0) return nullptr;
  QPDFObjectHandle head = obj.getArrayItem(0);
  if (!head.isName()) return nullptr;
  std::string family = head.getName();
  int items = obj.getArrayNItems();
  if (family == "/CalGray" || family == "/DeviceGray" || family == "/G") return GraySpace();
  if (family == "/CalRGB" || family == "/DeviceRGB" || family == "/RGB") return RgbSpace();
  if (family == "/DeviceCMYK" || family == "/CMYK") return CmykSpace();
  if (family == "/Lab") {
    auto s = std::make_shared<ColorSpace>();
    s->kind = ColorSpace::Kind::Lab;
    s->components = 3;
    if (items > 1 && obj.getArrayItem(1).isDictionary()) {
      QPDFObjectHandle range = obj.getArrayItem(1).getKey("/Range");
      if (range.isArray() && range.getArrayNItems() == 4) {
        for (int i = 0; i < 4; ++i) {
          QPDFObjectHandle v = range.getArrayItem(i);
          if (v.isNumber()) s->labRange[i] = v.getNumericValue();
        }
      }
    }
    return s;
  }
  if (family == "/ICCBased") {
    if (items < 2 || !obj.getArrayItem(1).isStream()) return nullptr;
    QPDFObjectHandle dict = obj.getArrayItem(1).getDict();
    QPDFObjectHandle alternate = dict.getKey("/Alternate");
    // A readable alternate wins over /N. An unreadable one is not fatal, as the component count
    // can still choose a device space; a count other than 1, 3 or 4 gives null.
    if (!alternate.isNull()) {
      SpacePtr s = readSpace(alternate, resources, depth + 1);
      if (s) return s;
    }
    QPDFObjectHandle n = dict.getKey("/N");
    return n.isInteger() ? byComponents(n.getIntValueAsInt()) : nullptr;
  }
  if (family == "/Indexed" || family == "/I") {
    if (items < 4) return nullptr;
    SpacePtr base = readSpace(obj.getArrayItem(1), resources, depth + 1);
    QPDFObjectHandle hival = obj.getArrayItem(2);
    // Spread dereferences the base and multiplies by its component count, so a null base or a
    // Pattern, which has no direct colour values, must be refused here.
    if (!base || base->kind == ColorSpace::Kind::Pattern || base->kind == ColorSpace::Kind::Indexed ||
        !hival.isNumber()) {
      return nullptr;
    }
    auto s = std::make_shared<ColorSpace>();
    s->kind = ColorSpace::Kind::Indexed;
    s->components = 1;
    s->base = base;
    s->hival = std::clamp(static_cast<int>(hival.getNumericValue()), 0, 4095);
    s->lookup = stringOrStream(obj.getArrayItem(3));
    return s;
  }
  if (family == "/Separation" || family == "/DeviceN") {
    if (items < 4) return nullptr;
    auto s = std::make_shared<ColorSpace>();
    s->kind = ColorSpace::Kind::Special;
    QPDFObjectHandle names = obj.getArrayItem(1);
    std::vector<std::string> colorants;
    if (names.isName()) {
      colorants.push_back(names.getName());
    } else if (names.isArray()) {
      for (QPDFObjectHandle n : names.getArrayAsVector()) {
        // An entry that is no name still takes its place, since the number of colorants is the
        // number of operands a colour has.
        colorants.push_back(n.isName() ? n.getName() : std::string());
      }
    }
    if (colorants.empty() || colorants.size() > 32) return nullptr;
    s->components = static_cast<int>(colorants.size());
    s->neutralByName = std::all_of(colorants.begin(), colorants.end(), [](const std::string& c) {
      return c == "/All" || c == "/None" || c == "/Black";
    });
    s->base = readSpace(obj.getArrayItem(2), resources, depth + 1);
    s->tint = ReadFunction(obj.getArrayItem(3));
    // A space neutral by name may keep a null base or tint, because its colours are never
    // computed. Any other needs both, so code using them has to test neutralByName first.
    if (!s->neutralByName && (!s->base || !s->tint)) return nullptr;
    return s;
  }
  if (family == "/Pattern") {
    auto s = std::make_shared<ColorSpace>();
    s->kind = ColorSpace::Kind::Pattern;
    s->components = 0;
    if (items > 1) {
      s->base = readSpace(obj.getArrayItem(1), resources, depth + 1);
      // The underlying space supplies the operands of an uncoloured pattern. If it cannot be read,
      // the Pattern space is still returned, with no components.
      if (s->base) s->components = s->base->components;
    }
    return s;
  }
  return nullptr;
}

double rgbSpread(double r, double g, double b) {
  return std::max({r, g, b}) - std::min({r, g, b});
}

double value(std::span<const double> values, size_t i) {
  // Non-finite numbers also become 0, as a NaN would pass through std::clamp and upset the
  // comparisons that follow.
  return i < values.size() && std::isfinite(values[i]) ? values[i] : 0.0;
}

}  // namespace

SpacePtr GraySpace() {
  static const SpacePtr s = device(ColorSpace::Kind::Gray, 1);
  return s;
}
SpacePtr RgbSpace() {
  static const SpacePtr s = device(ColorSpace::Kind::RGB, 3);
  return s;
}
SpacePtr CmykSpace() {
  static const SpacePtr s = device(ColorSpace::Kind::CMYK, 4);
  return s;
}

SpacePtr ReadColorSpace(QPDFObjectHandle obj, QPDFObjectHandle resources) {
  return readSpace(obj, resources, 0);
}

std::vector<double> InitialColor(const ColorSpace& space) {
  switch (space.kind) {
    case ColorSpace::Kind::CMYK:
      return {0, 0, 0, 1};
    case ColorSpace::Kind::Lab:
      // Zero is moved into the allowed range: with a range of 10 to 50 the colour starts at 10.
      return {0, std::clamp(0.0, space.labRange[0], space.labRange[1]),
              std::clamp(0.0, space.labRange[2], space.labRange[3])};
    case ColorSpace::Kind::Special:
      return std::vector<double>(static_cast<size_t>(space.components), 1.0);
    default:
      return std::vector<double>(static_cast<size_t>(std::max(space.components, 0)), 0.0);
  }
}

double Spread(const ColorSpace& space, std::span<const double> values) {
  switch (space.kind) {
    case ColorSpace::Kind::Gray:
    case ColorSpace::Kind::Pattern:
      return 0;
    case ColorSpace::Kind::RGB:
      return rgbSpread(std::clamp(value(values, 0), 0.0, 1.0), std::clamp(value(values, 1), 0.0, 1.0),
                       std::clamp(value(values, 2), 0.0, 1.0));
    case ColorSpace::Kind::CMYK: {
      // Black scales all three channels, and so the spread: cyan 1 with black 0.5 gives 0, 0.5,
      // 0.5 and a spread of 0.5, while black 1 gives 0 whatever the inks are.
      double k = 1 - std::clamp(value(values, 3), 0.0, 1.0);
      return rgbSpread((1 - std::clamp(value(values, 0), 0.0, 1.0)) * k,
                       (1 - std::clamp(value(values, 1), 0.0, 1.0)) * k,
                       (1 - std::clamp(value(values, 2), 0.0, 1.0)) * k);
    }
    case ColorSpace::Kind::Lab:
      return std::max(std::fabs(value(values, 1)), std::fabs(value(values, 2))) / 100;
    case ColorSpace::Kind::Indexed: {
      int n = space.base->components;
      double index = std::clamp(std::round(value(values, 0)), 0.0, static_cast<double>(space.hival));
      // Entries are packed without gaps: index 3 over a three-component base starts at byte 9.
      // Components past the end of a short palette stay 0.
      size_t at = static_cast<size_t>(index) * static_cast<size_t>(n);
      std::vector<double> entry(static_cast<size_t>(n), 0.0);
      for (int j = 0; j < n; ++j) {
        if (at + static_cast<size_t>(j) >= space.lookup.size()) break;
        double byte = static_cast<unsigned char>(space.lookup[at + static_cast<size_t>(j)]) / 255.0;
        // Palette bytes cover the component's whole range. For a* from -100 to 100, byte 51 is 0.2
        // of the way, so -60. Other bases take the 0 to 1 value as it is.
        if (space.base->kind == ColorSpace::Kind::Lab) {
          double lo = j == 0 ? 0 : space.base->labRange[2 * (j - 1)];
          double hi = j == 0 ? 100 : space.base->labRange[2 * (j - 1) + 1];
          byte = lo + byte * (hi - lo);
        }
        entry[static_cast<size_t>(j)] = byte;
      }
      return Spread(*space.base, entry);
    }
    case ColorSpace::Kind::Special: {
      // This must come before the tint is used, which may be null for such a space.
      if (space.neutralByName) return 0;
      std::vector<double> in(static_cast<size_t>(space.components));
      for (size_t i = 0; i < in.size(); ++i) in[i] = std::clamp(value(values, i), 0.0, 1.0);
      std::vector<double> out = Evaluate(*space.tint, in);
      if (out.empty()) return 1;
      return Spread(*space.base, out);
    }
  }
  return 0;
}

// Judges by the space alone, without looking at palette entries: a palette of greys over RGB still
// gives false. Pattern gives false too, although its Spread is 0, because a pattern can bring
// colours of its own.
bool AlwaysNeutral(const ColorSpace& space) {
  switch (space.kind) {
    case ColorSpace::Kind::Gray:
      return true;
    case ColorSpace::Kind::Indexed:
      return AlwaysNeutral(*space.base);
    case ColorSpace::Kind::Special:
      return space.neutralByName || AlwaysNeutral(*space.base);
    default:
      return false;
  }
}

}  // namespace pdf
