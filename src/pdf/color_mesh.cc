/*
 * Looks for colour in the packed vertex or patch data of a mesh shading, testing corner colours
 * and reading past coordinates without using them. MeshIsColor checks the dictionary entries,
 * decodes the stream into memory and takes one corner at a time from a bit reader. Without a
 * function, each corner is tested at once and the first coloured one ends the work. With a
 * function, corners only widen a parameter interval, which is sampled after the loop. An empty
 * result means no verdict, as distinct from false.
 */
#include "pdf/color_mesh.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/Buffer.hh>

namespace pdf {

namespace {

// Bits read from the most significant end of each byte, as mesh data packs them.
class BitReader {
 public:
  BitReader(const unsigned char* data, size_t size) : data_(data), bits_(static_cast<uint64_t>(size) * 8) {}

  // A read that would pass the end fails before it changes `out` or the position.
  bool read(int n, uint64_t& out) {
    if (pos_ + static_cast<uint64_t>(n) > bits_) return false;
    out = 0;
    for (int i = 0; i < n; ++i, ++pos_) {
      // Position 10, for instance, is byte 1 shifted right by 5: the third bit from the top.
      out = (out << 1) | ((data_[pos_ / 8] >> (7 - pos_ % 8)) & 1u);
    }
    return true;
  }
  /// Each vertex (types 4 and 5) and each patch (types 6 and 7) starts on a whole byte.
  void align() { pos_ = (pos_ + 7) / 8 * 8; }

 private:
  const unsigned char* data_;
  uint64_t bits_;
  uint64_t pos_ = 0;
};

// The -1 for an absent or non-integer entry fails every later range and list check, so callers
// need no separate test.
int integerKey(QPDFObjectHandle dict, const char* key) {
  QPDFObjectHandle v = dict.getKey(key);
  return v.isInteger() ? v.getIntValueAsInt() : -1;
}

bool oneOf(int v, std::initializer_list<int> allowed) {
  return std::find(allowed.begin(), allowed.end(), v) != allowed.end();
}

}  // namespace

std::optional<bool> MeshIsColor(QPDFObjectHandle shading, const ColorSpace& space,
                                const FunctionPtr& function, double tolerance) {
  try {
    if (!shading.isStream()) return std::nullopt;
    QPDFObjectHandle dict = shading.getDict();
    const int type = integerKey(dict, "/ShadingType");
    if (type < 4 || type > 7) return std::nullopt;
    const int coordBits = integerKey(dict, "/BitsPerCoordinate");
    const int compBits = integerKey(dict, "/BitsPerComponent");
    const int flagBits = type == 5 ? 0 : integerKey(dict, "/BitsPerFlag");
    if (!oneOf(coordBits, {1, 2, 4, 8, 12, 16, 24, 32}) || !oneOf(compBits, {1, 2, 4, 8, 12, 16})) {
      return std::nullopt;
    }
    if (type != 5 && !oneOf(flagBits, {2, 4, 8})) return std::nullopt;
    if (type == 5 && integerKey(dict, "/VerticesPerRow") < 2) return std::nullopt;
    const size_t comps = function ? 1 : static_cast<size_t>(std::max(space.components, 1));
    QPDFObjectHandle decodeObj = dict.getKey("/Decode");
    // Two pairs for x and y come first, then one per component: 10 numbers for RGB, 6 with a
    // function, whose corners store a single parameter.
    if (!decodeObj.isArray() || decodeObj.getArrayNItems() != static_cast<int>(4 + 2 * comps)) return std::nullopt;
    std::vector<double> decode;
    for (QPDFObjectHandle item : decodeObj.getArrayAsVector()) {
      if (!item.isNumber()) return std::nullopt;
      decode.push_back(item.getNumericValue());
    }

    std::shared_ptr<Buffer> data = shading.getStreamData(qpdf_dl_generalized);
    BitReader bits(data->getBuffer(), data->getSize());
    const double compMax = static_cast<double>((uint64_t{1} << compBits) - 1);

    // The colour of one corner, scaled by /Decode; false when the data ends.
    std::vector<double> colour(comps), previous;
    auto readColour = [&]() {
      for (size_t i = 0; i < comps; ++i) {
        uint64_t raw = 0;
        if (!bits.read(compBits, raw)) return false;
        const double lo = decode[4 + 2 * i], hi = decode[5 + 2 * i];
        // With 8 bits and a pair of 0 and 1, raw 51 gives 51 / 255 = 0.2.
        colour[i] = lo + static_cast<double>(raw) * (hi - lo) / compMax;
      }
      return true;
    };
    auto skip = [&](int n) {
      uint64_t ignored = 0;
      return n == 0 || bits.read(n, ignored);
    };
    long corners = 0;
    double tLow = 0, tHigh = 0;
    // Judges the corner just read; true when it settles the mesh as colour.
    auto judge = [&]() {
      ++corners;
      if (function) {
        // The first corner sets both ends; otherwise the initial zeros would stretch the interval
        // to 0.
        tLow = corners == 1 ? colour[0] : std::min(tLow, colour[0]);
        tHigh = corners == 1 ? colour[0] : std::max(tHigh, colour[0]);
        return false;
      }
      if (Spread(space, colour) > tolerance) return true;
      // Components blend between corners, so two neutral ones can have a coloured middle. The pair
      // is simply consecutive in the data, even across patches.
      if (!previous.empty()) {
        std::vector<double> half(comps);
        for (size_t i = 0; i < comps; ++i) half[i] = (colour[i] + previous[i]) / 2;
        if (Spread(space, half) > tolerance) return true;
      }
      previous = colour;
      return false;
    };

    while (corners < kMaxMeshCorners) {
      if (type == 4 || type == 5) {
        if (!skip(flagBits) || !skip(coordBits) || !skip(coordBits) || !readColour()) break;
        if (judge()) return true;
      } else {
        uint64_t flag = 0;
        if (!bits.read(flagBits, flag)) break;
        const bool fresh = (flag & 3) == 0;
        // A nonzero flag continues from an earlier patch's edge, so 4 points and 2 colours are
        // omitted: type 6 then stores 8 points and 2 colours.
        const int points = (type == 6 ? 12 : 16) - (fresh ? 0 : 4);
        bool whole = true;
        for (int p = 0; p < points && whole; ++p) whole = skip(coordBits) && skip(coordBits);
        if (!whole) break;
        for (int c = 0; c < (fresh ? 4 : 2); ++c) {
          if (!readColour()) {
            whole = false;
            break;
          }
          if (judge()) return true;
        }
        // The break above leaves only the colour loop; `whole` carries the end of data out here.
        if (!whole) break;
      }
      bits.align();
    }
    // Reaching the cap leaves the rest unread, so finding no colour so far proves nothing.
    if (corners == 0 || corners >= kMaxMeshCorners) return std::nullopt;
    if (!function) return false;
    // Takes 65 evenly spaced parameters, both ends included; a failed evaluation counts as colour.
    for (int i = 0; i <= 64; ++i) {
      double t = tLow + (tHigh - tLow) * i / 64;
      std::vector<double> out = Evaluate(*function, std::span<const double>(&t, 1));
      if (out.empty() || Spread(space, out) > tolerance) return true;
    }
    return false;
  } catch (...) {
    return std::nullopt;  // the data cannot be decoded
  }
}

}  // namespace pdf
