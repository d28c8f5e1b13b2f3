#include "pdf/color_walk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <qpdf/Buffer.hh>

#include "pdf/color_function.h"
#include "pdf/color_image.h"
#include "pdf/color_mesh.h"
#include "pdf/fast_inflate.h"

namespace pdf {

namespace {

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// m applied first, then n.
Matrix times(const Matrix& m, const Matrix& n) {
  return Matrix{m.a * n.a + m.b * n.c, m.a * n.b + m.b * n.d, m.c * n.a + m.d * n.c,
                m.c * n.b + m.d * n.d, m.e * n.a + m.f * n.c + n.e, m.e * n.b + m.f * n.d + n.f};
}

struct Box {
  double x1 = std::numeric_limits<double>::infinity();
  double y1 = std::numeric_limits<double>::infinity();
  double x2 = -std::numeric_limits<double>::infinity();
  double y2 = -std::numeric_limits<double>::infinity();

  bool empty() const { return !(x1 <= x2 && y1 <= y2); }
  void add(const Matrix& m, double x, double y) {
    double px = m.a * x + m.c * y + m.e;
    double py = m.b * x + m.d * y + m.f;
    if (!std::isfinite(px) || !std::isfinite(py)) return;
    x1 = std::min(x1, px);
    y1 = std::min(y1, py);
    x2 = std::max(x2, px);
    y2 = std::max(y2, py);
  }
  bool meets(const Box& o) const {
    return !empty() && !o.empty() && x1 <= o.x2 && o.x1 <= x2 && y1 <= o.y2 && o.y1 <= y2;
  }
  static Box everything() {
    Box b;
    b.x1 = b.y1 = -std::numeric_limits<double>::max();
    b.x2 = b.y2 = std::numeric_limits<double>::max();
    return b;
  }
  /// The box of the corners of the rectangle (x1, y1)-(x2, y2) under `m`.
  static Box of(const Matrix& m, double x1, double y1, double x2, double y2) {
    Box b;
    b.add(m, x1, y1);
    b.add(m, x2, y1);
    b.add(m, x1, y2);
    b.add(m, x2, y2);
    return b;
  }
  Box within(const Box& o) const {
    Box b;
    b.x1 = std::max(x1, o.x1);
    b.y1 = std::max(y1, o.y1);
    b.x2 = std::min(x2, o.x2);
    b.y2 = std::min(y2, o.y2);
    return b;
  }
};

// The path being built and whether W or W* asked for it to clip once it is painted or ended.
struct Path {
  Box box;
  bool clips = false;
  int segments = 0;    ///< of the subpath being built
  bool joins = false;  ///< two segments meet somewhere (a join a stroke may draw out)
};

// One paint: the colour space, the colour, the pattern named with it, and the verdict once
// asked (a colour set and never painted is never judged).
struct Paint {
  SpacePtr space = GraySpace();
  std::vector<double> values{0};
  std::string pattern;
  QPDFObjectHandle resources = QPDFObjectHandle::newNull();  // where `pattern` is looked up
  std::optional<bool> verdict;
  bool unread = false;  ///< its colour space could not be read
  /// In a Type 3 glyph's procedure until it sets a colour of its own: the text's fill (1)
  /// or stroke (2) colour, whatever it is where the glyph is shown.
  int inherited = 0;
};

struct GState {
  Paint fill;
  Paint stroke;
  Matrix ctm;
  /// Where painting can still show, on the page: the visible box cut down by the bounding
  /// box of every clipping path in force (bounding boxes, so it only ever shows too much).
  Box clip = Box::everything();
  int textMode = 0;
  /// The stroke's width, caps, joins and miter limit (w, J, j, M).
  double lineWidth = 1;
  int lineCap = 0, lineJoin = 0;
  double miterLimit = 10;
  /// The constant alpha of fills (and images, shadings) and of strokes (/ca, /CA): what is
  /// painted shows blended with what lies below, its colour's spread scaled by it.
  double fillAlpha = 1, strokeAlpha = 1;
  bool softMask = false;  ///< a soft mask of the graphics state is in force
  /// The font in force maps each byte to a glyph by the standard encodings' rules (not a
  /// composite or Type 3 font), so a space byte shows no ink.
  bool simpleFont = false;
  /// The font in force when it is a Type 3 font, and the resources it was set with (its
  /// glyphs' procedures read them when the font has none of its own).
  QPDFObjectHandle type3 = QPDFObjectHandle::newNull();
  QPDFObjectHandle type3Outer = QPDFObjectHandle::newNull();
  /// The text state (Tf, Tc, Tw, Tz, TL, Ts) and where text is, for the box text can reach.
  double fontSize = 0, charSpace = 0, wordSpace = 0, hScale = 1, leading = 0, rise = 0;
  /// The font's glyphs may reach anywhere from where they are shown (a Type 3 font's
  /// matrix is its own, a vertical font writes downwards): its text is taken as visible.
  bool textUnbounded = false;
  Matrix tm, tlm;  ///< the text and line matrices, set anew by BT
  /// The box of the text shown in a clipping mode since BT, and whether any was.
  Box textClip;
  bool textClips = false;
  /// How far, in text space, text shown since `tm` was last set may have moved the next
  /// glyph to the left and to the right of `tm`'s origin (its widths are not read).
  double slackLeft = 0, slackRight = 0;
};

// A font name as a stream writes it after Tf, and what that font is (see GState).
struct FontInUse {
  std::string_view raw;
  bool simple = false;
  QPDFObjectHandle type3 = QPDFObjectHandle::newNull();
  bool unbounded = false;
};
using Fonts = std::vector<FontInUse>;

// The states q saved, at most 1,000 deep (a deeper q saves nothing; Q restores the last
// state saved). Slots are copied into and out of, not made anew, so that q and Q reuse
// the storage of the colours they copy.
struct SavedStates {
  std::vector<GState> slots;
  size_t used = 0;

  void push(const GState& gs) {
    if (used == 1000) return;
    if (used == slots.size()) {
      slots.push_back(gs);
    } else {
      slots[used] = gs;
    }
    ++used;
  }
  void pop(GState& gs) {
    if (used == 0) return;
    // Swapped rather than copied: the slot keeps the state Q ends, and the next q copies
    // into its storage.
    std::swap(gs, slots[--used]);
  }
};

struct Token {
  enum class Kind { Number, Name, String, Other } kind = Kind::Other;
  double number = 0;
  std::string_view text;  ///< a name or a string as written, delimiters included
  bool blank = false;  ///< a string of nothing but spaces
};

// The class of each byte in the content-stream syntax, looked up once per byte: the
// scanner's inner loops run over every byte of every page.
enum : unsigned char { kWhite = 1, kDelimiter = 2 };
constexpr std::array<unsigned char, 256> kByteClass = [] {
  std::array<unsigned char, 256> t{};
  for (unsigned char c : std::string_view(" \n\r\t\f\0", 6)) t[c] = kWhite;
  for (unsigned char c : std::string_view("()<>[]{}/%")) t[c] = kDelimiter;
  return t;
}();

bool isWhite(char c) { return (kByteClass[static_cast<unsigned char>(c)] & kWhite) != 0; }
bool isDelimiter(char c) { return (kByteClass[static_cast<unsigned char>(c)] & kDelimiter) != 0; }
// Ends a word: white space or a delimiter.
bool endsWord(char c) { return kByteClass[static_cast<unsigned char>(c)] != 0; }

// The value of a number word as strtod reads it, or nothing when the word is no number
// (digits with at most one point, a sign only first, at least one digit): renderers
// refuse the operator a word such as "1.0000.00" belongs to. Up to 15 significant digits
// with up to 22 after the point, the digits as a whole number and the power of ten are
// both exact doubles, so one division rounds as strtod does; longer words (rare) go
// through strtod.
std::optional<double> numberValue(std::string_view word) {
  static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = 0;
  bool negative = false;
  if (!word.empty() && (word[0] == '-' || word[0] == '+')) {
    negative = word[0] == '-';
    i = 1;
  }
  uint64_t whole = 0;
  int digits = 0, significant = 0, fraction = 0;
  bool point = false;
  for (; i < word.size(); ++i) {
    const unsigned d = static_cast<unsigned char>(word[i]) - unsigned{'0'};
    if (d < 10) {
      ++digits;
      // Leading zeros add nothing to the digits a double must hold.
      if (whole != 0 || d != 0) ++significant;
      whole = whole * 10 + d;  // wraps past 19 digits, but is then not used
      fraction += point ? 1 : 0;
    } else if (word[i] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  // A sign or a point alone ("+", "-.", ".") is 0 to every reader.
  if (digits == 0) return word.size() <= 2 ? std::optional<double>(0) : std::nullopt;
  if (significant > 15 || fraction > 22) {
    std::string copy(word);
    double v = std::strtod(copy.c_str(), nullptr);
    return std::isfinite(v) ? v : 0;
  }
  double v = static_cast<double>(whole) / kTens[fraction];
  return negative ? -v : v;
}

// An operator of up to three bytes as one number, for a switch over operators.
constexpr uint32_t opCode(std::string_view op) {
  if (op.empty() || op.size() > 3) return 0;
  uint32_t code = 0;
  for (char c : op) code = (code << 8) | static_cast<unsigned char>(c);
  return code;
}

// A name token as the library keys it: "/" followed by the name with #xx escapes resolved.
std::string nameKey(std::string_view raw) {
  if (raw.find('#') == std::string_view::npos) return std::string(raw);
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '#' && i + 2 < raw.size() && std::isxdigit(static_cast<unsigned char>(raw[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(raw[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(raw.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += raw[i];
    }
  }
  return out;
}

// A stream's decoded data, read in place (a page's one stream or a form's is not copied).
struct StreamText {
  std::optional<std::string> inflated;  ///< see InflateFlateAlone; else
  std::shared_ptr<Buffer> data;         ///< as the library decoded it
  std::string_view view() const {
    if (inflated) return *inflated;
    return std::string_view(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  }
};

// The most a stream is inflated to outside the library.
constexpr size_t kMostInflated = size_t{256} << 20;

StreamText streamText(QPDFObjectHandle stream) {
  StreamText out;
  out.inflated = InflateFlateAlone(stream, kMostInflated);
  // Every filter the library decodes (RunLength too), as for images.
  if (!out.inflated) out.data = stream.getStreamData(qpdf_dl_all);
  return out;
}

QPDFObjectHandle resource(QPDFObjectHandle resources, const char* category, const std::string& name) {
  if (!resources.isDictionary()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle dict = resources.getKey(category);
  if (!dict.isDictionary()) return QPDFObjectHandle::newNull();
  return dict.getKey(name);
}

std::vector<double> numberArray(QPDFObjectHandle obj) {
  std::vector<double> out;
  if (!obj.isArray()) return out;
  for (QPDFObjectHandle item : obj.getArrayAsVector()) {
    if (!item.isNumber()) return {};
    out.push_back(item.getNumericValue());
  }
  return out;
}

Matrix matrixOf(QPDFObjectHandle obj) {
  std::vector<double> m = numberArray(obj);
  if (m.size() != 6) return Matrix{};
  return Matrix{m[0], m[1], m[2], m[3], m[4], m[5]};
}

class Walker {
 public:
  const std::string& unfinished() const { return unfinished_; }

  Walker(QPDF& pdf, double tolerance, ColorCache& cache) : pdf_(pdf), tol_(tolerance), cache_(cache) {}

  bool page(const PageDrawing& page) {
    if (page.Visible) {
      // Taken as it is: a crop box that misses the media box leaves nothing visible.
      visible_.x1 = page.Visible->x1;
      visible_.y1 = page.Visible->y1;
      visible_.x2 = page.Visible->x2;
      visible_.y2 = page.Visible->y2;
    }
    QPDFObjectHandle contents = page.Contents;
    StreamText single;
    std::string joined;
    std::string_view text;
    if (contents.isStream()) {
      single = streamText(contents);
      text = single.view();
    } else if (contents.isArray()) {
      for (QPDFObjectHandle part : contents.getArrayAsVector()) {
        if (!part.isStream()) continue;
        joined += streamText(part).view();
        joined += '\n';
      }
      text = joined;
    }
    GState start;
    start.clip = visible_;
    walk(text, page.Resources, start, 0, true);
    if (colour_ || !unfinished_.empty()) return colour_;
    annotations(page);
    return colour_;
  }

 private:
  void annotations(const PageDrawing& page) {
    QPDFObjectHandle annots = page.Annots;
    if (!annots.isArray()) return;
    for (QPDFObjectHandle annot : annots.getArrayAsVector()) {
      if (annot.isIndirect() && cache_.annotationFlags) {
        // One that does not print is passed over without being read.
        std::optional<int> f = cache_.annotationFlags(annot.getObjGen());
        if (f && ((*f & 4) == 0 || (*f & 2) != 0)) continue;
      }
      if (!annot.isDictionary()) continue;
      QPDFObjectHandle flags = annot.getKey("/F");
      int f = flags.isInteger() ? flags.getIntValueAsInt() : 0;
      bool prints = (f & 4) != 0;
      bool hidden = (f & 2) != 0;
      if (!prints || hidden) {
        if (annot.isIndirect()) cache_.unprinted.push_back(annot.getObjGen());
        continue;
      }
      if (!this->prints(annot.getKey("/OC"))) continue;
      std::vector<double> r = numberArray(annot.getKey("/Rect"));
      if (r.size() == 4) {
        Box b;
        b.add(Matrix{}, r[0], r[1]);
        b.add(Matrix{}, r[2], r[3]);
        if (!b.meets(visible_)) continue;
      }
      QPDFObjectHandle normal = annot.getKey("/AP");
      if (normal.isDictionary()) normal = normal.getKey("/N");
      if (normal.isDictionary() && !normal.isStream()) {
        QPDFObjectHandle state = annot.getKey("/AS");
        normal = state.isName() ? normal.getKey(state.getName()) : QPDFObjectHandle::newNull();
      }
      const bool widget = annot.getKey("/Subtype").isNameAndEquals("/Widget");
      if (!normal.isStream() || (widget && needAppearances())) {
        if (drawnInColourWithoutAppearance(annot)) {
          colour_ = true;
          return;
        }
        continue;
      }
      // Its /BBox clips the appearance (an empty one shows nothing); the appearance is
      // fitted into the rectangle as a whole, so what lies inside the box shows there.
      GState start;
      form(normal, QPDFObjectHandle::newNull(), start, 1, true);
      if (colour_) return;
    }
  }

  // Whether the form asks readers to draw its fields' appearances anew (they then draw
  // them from the fields' colours, whatever appearance is stored).
  bool needAppearances() {
    if (!needAppearances_) {
      QPDFObjectHandle form = pdf_.getRoot().getKey("/AcroForm");
      QPDFObjectHandle need = form.isDictionary() ? form.getKey("/NeedAppearances")
                                                  : QPDFObjectHandle::newNull();
      needAppearances_ = need.isBool() && need.getBoolValue();
    }
    return *needAppearances_;
  }

  // An annotation that prints without an appearance of its own is drawn by readers from
  // its colours: /C (the border, line or mark) and /IC (the inside) of the kinds they
  // draw, and a form field's border and background (/MK /BC and /BG). Each is an array of
  // 1, 3 or 4 numbers: grey, RGB or CMYK; an empty one paints nothing.
  bool drawnInColourWithoutAppearance(QPDFObjectHandle annot) {
    auto colour = [&](QPDFObjectHandle value) {
      std::vector<double> v = numberArray(value);
      SpacePtr space = v.size() == 1 ? GraySpace()
                       : v.size() == 3 ? RgbSpace()
                       : v.size() == 4 ? CmykSpace()
                                       : nullptr;
      return space && Spread(*space, v) > tol_;
    };
    QPDFObjectHandle subtype = annot.getKey("/Subtype");
    if (!subtype.isName()) return false;
    const std::string kind = subtype.getName();
    if (kind == "/Widget") {
      QPDFObjectHandle mk = annot.getKey("/MK");
      return mk.isDictionary() && (colour(mk.getKey("/BC")) || colour(mk.getKey("/BG")));
    }
    static const std::set<std::string> kDrawn = {
        "/Text",   "/Link",      "/FreeText", "/Line",   "/Square",    "/Circle",
        "/Polygon", "/PolyLine", "/Highlight", "/Underline", "/Squiggly", "/StrikeOut",
        "/Ink"};
    if (!kDrawn.contains(kind)) return false;
    if (kind == "/Link") {
      // A link's border is as wide as /BS /W, else the third number of /Border, else 1.
      double width = 1;
      QPDFObjectHandle bs = annot.getKey("/BS");
      std::vector<double> border = numberArray(annot.getKey("/Border"));
      if (bs.isDictionary() && bs.getKey("/W").isNumber()) {
        width = bs.getKey("/W").getNumericValue();
      } else if (border.size() >= 3) {
        width = border[2];
      }
      if (!(width > 0)) return false;
    }
    return colour(annot.getKey("/C")) || colour(annot.getKey("/IC"));
  }

  // Walks a form XObject (also an appearance stream or a tiling pattern's cell) from the
  // state `gs`, its resources its own or else `outer`.
  void form(QPDFObjectHandle stream, QPDFObjectHandle outer, const GState& gs, int depth, bool clip) {
    if (!depthAllowed(depth)) return;
    QPDFObjGen id = stream.getObjGen();
    if (stream.isIndirect() && !active_.insert(id).second) return;  // contains itself
    QPDFObjectHandle dict = stream.getDict();
    GState inner = gs;
    inner.ctm = times(matrixOf(dict.getKey("/Matrix")), gs.ctm);
    bool visible = true;
    if (clip) {
      // The form's box clips what it paints.
      std::vector<double> bbox = numberArray(dict.getKey("/BBox"));
      if (bbox.size() == 4) {
        // A box without area shows nothing.
        inner.clip = bbox[0] == bbox[2] || bbox[1] == bbox[3]
                         ? Box{}
                         : inner.clip.within(Box::of(inner.ctm, bbox[0], bbox[1], bbox[2], bbox[3]));
      }
      visible = !inner.clip.empty();
    }
    if (visible) {
      QPDFObjectHandle resources = dict.getKey("/Resources");
      if (!resources.isDictionary()) resources = outer;
      StreamText text = streamText(stream);
      walk(text.view(), resources, inner, depth, clip);
    }
    if (stream.isIndirect()) active_.erase(id);
  }

  SpacePtr space(QPDFObjectHandle resources, const std::string& name) {
    if (name == "/DeviceGray" || name == "/G") return GraySpace();
    if (name == "/DeviceRGB" || name == "/RGB") return RgbSpace();
    if (name == "/DeviceCMYK" || name == "/CMYK") return CmykSpace();
    QPDFObjectHandle spaces = resources.isDictionary() ? resources.getKey("/ColorSpace")
                                                        : QPDFObjectHandle::newNull();
    QPDFObjGen key = spaces.isIndirect() ? spaces.getObjGen()
                     : resources.isIndirect() ? resources.getObjGen() : QPDFObjGen();
    bool cacheable = key.isIndirect();
    if (cacheable) {
      auto it = cache_.spaces.find({key, name});
      if (it != cache_.spaces.end()) return it->second;
    }
    SpacePtr s = ReadColorSpace(QPDFObjectHandle::newName(name), resources);
    if (cacheable) cache_.spaces[{key, name}] = s;
    return s;
  }

  // --- verdicts on what is painted ---

  bool paintIsColour(Paint& p, const GState& gs, int depth) {
    const double alpha = &p == &gs.stroke ? gs.strokeAlpha : gs.fillAlpha;
    if (!(alpha > 0)) return false;  // paints nothing
    const bool scaled = alpha < 1 && !gs.softMask;
    if (p.inherited) {
      inheritedUse_ |= p.inherited;
      return false;
    }
    if (!p.verdict) {
      if (p.space->kind == ColorSpace::Kind::Pattern) {
        p.verdict = patternIsColour(p, gs, depth);
      } else {
        p.verdict = Spread(*p.space, p.values) > tol_;
      }
    }
    // A colour painted partly transparent over white or grey shows its spread scaled by
    // the alpha (patterns, with colours of their own, are not scaled).
    if (*p.verdict && scaled && !p.unread && p.space->kind != ColorSpace::Kind::Pattern) {
      return Spread(*p.space, p.values) * alpha > tol_;
    }
    return *p.verdict;
  }

  bool patternIsColour(const Paint& p, const GState& gs, int depth) {
    if (p.pattern.empty()) return false;
    QPDFObjectHandle pattern = resource(p.resources, "/Pattern", p.pattern);
    QPDFObjectHandle dict = pattern.isStream() ? pattern.getDict() : pattern;
    if (!dict.isDictionary()) return false;
    QPDFObjectHandle type = dict.getKey("/PatternType");
    QPDFObjectHandle paintType = dict.getKey("/PaintType");
    if (type.isInteger() && type.getIntValueAsInt() == 1 && paintType.isInteger() &&
        paintType.getIntValueAsInt() == 2) {
      // Uncoloured: the cell paints the colour given with the pattern.
      if (!p.space->base) return false;
      return Spread(*p.space->base, p.values) > tol_;
    }
    bool cacheable = pattern.isIndirect();
    if (cacheable) {
      auto it = cache_.patterns.find(pattern.getObjGen());
      if (it != cache_.patterns.end()) return it->second;
    }
    bool v = false;
    if (type.isInteger() && type.getIntValueAsInt() == 2) {
      // The background paints where the pattern fills and the shading does not reach.
      QPDFObjectHandle shading = dict.getKey("/Shading");
      v = shadingIsColour(shading) || backgroundIsColour(shading);
    } else if (pattern.isStream()) {
      // A coloured tiling pattern: its cell's own drawing within the cell's /BBox,
      // wherever the tiles fall.
      Walker inner(pdf_, tol_, cache_);
      inner.visible_ = Box::everything();
      inner.active_ = active_;
      GState start;
      start.ctm = Matrix{};
      inner.form(pattern, QPDFObjectHandle::newNull(), start, depth + 1, true);
      v = inner.colour_;
      operators_ += inner.operators_;
      stoppedWith(inner);
    }
    (void)gs;
    if (cacheable && unfinished_.empty()) cache_.patterns[pattern.getObjGen()] = v;
    return v;
  }

  bool backgroundIsColour(QPDFObjectHandle shading) {
    QPDFObjectHandle dict = shading.isStream() ? shading.getDict() : shading;
    if (!dict.isDictionary()) return false;
    QPDFObjectHandle background = dict.getKey("/Background");
    if (!background.isArray()) return false;
    SpacePtr s = ReadColorSpace(dict.getKey("/ColorSpace"), QPDFObjectHandle::newNull());
    if (!s) return true;
    std::vector<double> values = numberArray(background);
    if (values.size() != static_cast<size_t>(std::max(s->components, 0))) return !AlwaysNeutral(*s);
    return Spread(*s, values) > tol_;
  }

  bool shadingIsColour(QPDFObjectHandle shading) {
    bool cacheable = shading.isIndirect();
    if (cacheable) {
      auto it = cache_.shadings.find(shading.getObjGen());
      if (it != cache_.shadings.end()) return it->second;
    }
    bool v = judgeShading(shading);
    if (cacheable) cache_.shadings[shading.getObjGen()] = v;
    return v;
  }

  bool judgeShading(QPDFObjectHandle shading) {
    QPDFObjectHandle dict = shading.isStream() ? shading.getDict() : shading;
    if (!dict.isDictionary()) return false;
    SpacePtr s = ReadColorSpace(dict.getKey("/ColorSpace"), QPDFObjectHandle::newNull());
    if (!s) return true;
    if (AlwaysNeutral(*s)) return false;
    QPDFObjectHandle type = dict.getKey("/ShadingType");
    int t = type.isInteger() ? type.getIntValueAsInt() : 0;
    QPDFObjectHandle fn = dict.getKey("/Function");
    FunctionPtr f = fn.isNull() ? nullptr : ReadFunction(fn);
    if (!fn.isNull() && !f) return true;
    if (t >= 4 && t <= 7) {
      // A mesh: the colours at its corners, or when they cannot be read with certainty,
      // its function over its whole domain, or without one its space alone.
      if (std::optional<bool> v = MeshIsColor(shading, *s, f, tol_)) return *v;
    }
    if (!f) return true;
    std::vector<double> domain = numberArray(dict.getKey("/Domain"));
    if (t == 1) {
      if (domain.size() != 4) domain = {0, 1, 0, 1};
      for (int i = 0; i <= 16; ++i) {
        for (int j = 0; j <= 16; ++j) {
          double in[2] = {domain[0] + (domain[1] - domain[0]) * i / 16,
                          domain[2] + (domain[3] - domain[2]) * j / 16};
          std::vector<double> out = Evaluate(*f, in);
          if (out.empty() || Spread(*s, out) > tol_) return true;
        }
      }
      return false;
    }
    if (t >= 4) domain = DomainOf(*f);
    if (domain.size() < 2) domain = {0, 1};
    for (int i = 0; i <= 64; ++i) {
      double in = domain[0] + (domain[1] - domain[0]) * i / 64;
      std::vector<double> out = Evaluate(*f, std::span<const double>(&in, 1));
      if (out.empty() || Spread(*s, out) > tol_) return true;
    }
    return false;
  }

  // The area the unit square takes on the page under `m`, in square points.
  static double printedArea(const Matrix& m) {
    const double area = std::fabs(m.a * m.d - m.b * m.c);
    return std::isfinite(area) ? area : 0;
  }

  bool imageIsColour(QPDFObjectHandle image, QPDFObjectHandle resources, double area) {
    // The verdict depends on the size the image is printed at: kept by size, in steps
    // of about a tenth.
    const auto size = static_cast<int64_t>(std::llround(std::log2(std::max(area, 1e-9)) * 8));
    const std::pair<QPDFObjGen, int64_t> key{image.getObjGen(), size};
    bool cacheable = image.isIndirect();
    if (cacheable) {
      auto it = cache_.images.find(key);
      if (it != cache_.images.end()) return it->second;
    }
    QPDFObjectHandle dict = image.getDict();
    QPDFObjectHandle cs = dict.getKey("/ColorSpace");
    if (cs.isNull()) cs = dict.getKey("/CS");
    SpacePtr s = cs.isNull() ? nullptr : ReadColorSpace(cs, resources);
    bool v = ImageIsColor(image, s, tol_, area);
    if (cacheable) cache_.images[key] = v;
    return v;
  }

  static bool isStencil(QPDFObjectHandle dict) {
    QPDFObjectHandle m = dict.getKey("/ImageMask");
    if (m.isNull()) m = dict.getKey("/IM");
    return m.isBool() && m.getBoolValue();
  }

  // A page whose drawing the walk cannot follow to its end is not judged by the part it
  // saw: forms nested deeper than the reader follows, or deeper than the stack the walk
  // runs on holds (each level is a few calls), stop the walk, which returns level by
  // level; the page then throws from its top (an exception thrown from deep in a large
  // stack is more than a sanitizer build can follow). False when the walk must stop.
  bool depthAllowed(int depth) {
    if (!unfinished_.empty()) return false;
    if (depth > kMaxFormDepth) {
      unfinished_ = "forms nested more than " + std::to_string(kMaxFormDepth) + " levels deep";
      return false;
    }
    if (cache_.stackBase == 0 || cache_.stackBudget == 0) return true;
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const uintptr_t used = cache_.stackBase > here ? cache_.stackBase - here : here - cache_.stackBase;
    if (used > cache_.stackBudget) {
      unfinished_ = "forms nested " + std::to_string(depth) + " levels deep, more than the walk holds";
      return false;
    }
    return true;
  }

  // Takes over why a walk of a pattern's cell or a glyph's procedure stopped.
  void stoppedWith(const Walker& inner) {
    if (unfinished_.empty()) unfinished_ = inner.unfinished_;
  }

  // --- the content scanner ---

  // Colour painted inside marked content of a layer that does not print shows nothing.
  void found() {
    if (hidden_ == 0) colour_ = true;
  }

  // --- optional content (layers), as it prints ---

  // The layers (optional content groups) off on paper: those the default configuration
  // turns off, then set by its /AS entries for the Print event from each layer's
  // /Usage /Print /PrintState. Read once a document.
  const std::set<QPDFObjGen>& layersOff() {
    if (cache_.layersOff) return *cache_.layersOff;
    std::set<QPDFObjGen> off;
    QPDFObjectHandle properties = pdf_.getRoot().getKey("/OCProperties");
    QPDFObjectHandle d = properties.isDictionary() ? properties.getKey("/D") : QPDFObjectHandle::newNull();
    if (d.isDictionary()) {
      auto each = [](QPDFObjectHandle list, const std::function<void(QPDFObjectHandle)>& f) {
        if (list.isArray()) {
          for (QPDFObjectHandle item : list.getArrayAsVector()) f(item);
        } else if (list.isDictionary()) {
          f(list);
        }
      };
      if (d.getKey("/BaseState").isNameAndEquals("/OFF")) {
        each(properties.getKey("/OCGs"), [&](QPDFObjectHandle g) { off.insert(g.getObjGen()); });
        each(d.getKey("/ON"), [&](QPDFObjectHandle g) { off.erase(g.getObjGen()); });
      } else {
        each(d.getKey("/OFF"), [&](QPDFObjectHandle g) { off.insert(g.getObjGen()); });
      }
      each(d.getKey("/AS"), [&](QPDFObjectHandle as) {
        if (!as.isDictionary() || !as.getKey("/Event").isNameAndEquals("/Print")) return;
        bool print = false;
        each(as.getKey("/Category"), [&](QPDFObjectHandle c) { print = print || c.isNameAndEquals("/Print"); });
        if (as.getKey("/Category").isName()) print = as.getKey("/Category").isNameAndEquals("/Print");
        if (!print) return;
        each(as.getKey("/OCGs"), [&](QPDFObjectHandle g) {
          QPDFObjectHandle usage = g.isDictionary() ? g.getKey("/Usage") : QPDFObjectHandle::newNull();
          QPDFObjectHandle printUsage = usage.isDictionary() ? usage.getKey("/Print") : QPDFObjectHandle::newNull();
          QPDFObjectHandle state =
              printUsage.isDictionary() ? printUsage.getKey("/PrintState") : QPDFObjectHandle::newNull();
          if (state.isNameAndEquals("/ON")) off.erase(g.getObjGen());
          if (state.isNameAndEquals("/OFF")) off.insert(g.getObjGen());
        });
      });
    }
    cache_.layersOff = std::move(off);
    return *cache_.layersOff;
  }

  // Whether content marked with the layer or membership dictionary `oc` prints.
  // Anything else (a name that leads nowhere, a damaged dictionary) prints.
  bool prints(QPDFObjectHandle oc, int depth = 0) {
    if (!oc.isDictionary() || depth > 32) return true;
    QPDFObjectHandle type = oc.getKey("/Type");
    if (type.isNameAndEquals("/OCG")) return !layersOff().contains(oc.getObjGen());
    if (!type.isNameAndEquals("/OCMD")) return true;
    QPDFObjectHandle ve = oc.getKey("/VE");
    if (ve.isArray()) return expression(ve, depth + 1);
    std::vector<bool> states;
    QPDFObjectHandle groups = oc.getKey("/OCGs");
    if (groups.isDictionary()) states.push_back(prints(groups, depth + 1));
    if (groups.isArray()) {
      for (QPDFObjectHandle g : groups.getArrayAsVector()) {
        if (g.isDictionary()) states.push_back(prints(g, depth + 1));
      }
    }
    if (states.empty()) return true;
    const bool anyOn = std::find(states.begin(), states.end(), true) != states.end();
    const bool anyOff = std::find(states.begin(), states.end(), false) != states.end();
    QPDFObjectHandle policy = oc.getKey("/P");
    if (policy.isNameAndEquals("/AllOn")) return !anyOff;
    if (policy.isNameAndEquals("/AnyOff")) return anyOff;
    if (policy.isNameAndEquals("/AllOff")) return !anyOn;
    return anyOn;
  }

  // A visibility expression: [/And e ...], [/Or e ...], [/Not e], or a layer.
  bool expression(QPDFObjectHandle e, int depth) {
    if (depth > 32) return true;
    if (e.isDictionary()) return prints(e, depth + 1);
    if (!e.isArray() || e.getArrayNItems() < 2) return true;
    QPDFObjectHandle op = e.getArrayItem(0);
    std::vector<QPDFObjectHandle> items = e.getArrayAsVector();
    if (op.isNameAndEquals("/Not")) return !expression(items[1], depth + 1);
    const bool isAnd = op.isNameAndEquals("/And");
    if (!isAnd && !op.isNameAndEquals("/Or")) return true;
    for (size_t i = 1; i < items.size(); ++i) {
      const bool v = expression(items[i], depth + 1);
      if (isAnd && !v) return false;
      if (!isAnd && v) return true;
    }
    return isAnd;
  }

  // BMC and BDC open marked content, EMC closes it; content marked /OC with a layer that
  // does not print is hidden to its end, whatever is nested in it.
  void markedContent(std::string_view op, const std::vector<Token>& ops, QPDFObjectHandle resources,
                     std::vector<bool>& marks) {
    if (op == "EMC") {
      if (marks.empty()) return;
      if (marks.back()) --hidden_;
      marks.pop_back();
      return;
    }
    bool hides = false;
    if (op == "BDC" && ops.size() >= 2 && ops[ops.size() - 2].kind == Token::Kind::Name &&
        ops[ops.size() - 2].text == "/OC" && ops.back().kind == Token::Kind::Name) {
      hides = !prints(resource(resources, "/Properties", nameKey(ops.back().text)));
    }
    marks.push_back(hides);
    if (hides) ++hidden_;
  }

  void walk(std::string_view s, QPDFObjectHandle resources, GState gs, int depth, bool clip) {
    SavedStates saved;
    std::vector<Token> operands;
    Fonts fonts;
    Path path;
    std::vector<bool> marks;  // marked content open in this stream: whether each hides
    // Marked content left open at the stream's end closes with it.
    struct Unmark {
      int& hidden;
      const std::vector<bool>& marks;
      ~Unmark() { hidden -= static_cast<int>(std::count(marks.begin(), marks.end(), true)); }
    } unmark{hidden_, marks};
    size_t pos = 0;
    size_t n = s.size();
    while (pos < n && !colour_ && unfinished_.empty()) {
      char c = s[pos];
      if (isWhite(c)) {
        ++pos;
        continue;
      }
      if (c == '%') {
        while (pos < n && s[pos] != '\n' && s[pos] != '\r') ++pos;
        continue;
      }
      if (c == '/') {
        size_t start = pos++;
        while (pos < n && !endsWord(s[pos])) ++pos;
        operands.push_back(Token{Token::Kind::Name, 0, s.substr(start, pos - start), false});
        continue;
      }
      if (c == '(') {
        const size_t start = pos;
        int nesting = 0;
        bool blank = true;
        while (pos < n) {
          char d = s[pos++];
          if (d == '\\') {
            ++pos;
            blank = false;
          } else if (d == '(') {
            if (++nesting > 1) blank = false;
          } else if (d == ')' && --nesting == 0) {
            break;
          } else if (d != ' ') {
            blank = false;
          }
        }
        operands.push_back(Token{Token::Kind::String, 0, s.substr(start, pos - start), blank});
        continue;
      }
      if (c == '<') {
        if (pos + 1 < n && s[pos + 1] == '<') {
          pos += 2;
        } else {
          const size_t open = pos;
          size_t start = ++pos;
          while (pos < n && s[pos] != '>') ++pos;
          // Blank: the digits, white space left out, are "20" repeated.
          size_t digits = 0;
          bool blank = true;
          for (size_t i = start; i < pos && i < n; ++i) {
            if (isWhite(s[i])) continue;
            blank = blank && s[i] == (digits % 2 == 0 ? '2' : '0');
            ++digits;
          }
          ++pos;
          blank = blank && digits != 0 && digits % 2 == 0;
          operands.push_back(Token{Token::Kind::String, 0, s.substr(open, std::min(pos, n) - open), blank});
        }
        continue;
      }
      if (c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == ')') {
        ++pos;
        continue;
      }
      if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
        size_t start = pos;
        while (pos < n && !endsWord(s[pos])) ++pos;
        if (std::optional<double> v = numberValue(s.substr(start, pos - start))) {
          operands.push_back(Token{Token::Kind::Number, *v, {}, false});
        } else {
          operands.push_back(Token{Token::Kind::Other, 0, {}, false});
        }
        continue;
      }
      size_t start = pos;
      while (pos < n && !endsWord(s[pos])) ++pos;
      if (pos == start) {
        ++pos;
        continue;
      }
      std::string_view op = s.substr(start, pos - start);
      if (++operators_ > kMaxOperators) {
        unfinished_ = "more than " + std::to_string(kMaxOperators) + " drawing operators";
        return;
      }
      if (op == "BI") {
        pos = inlineImage(s, pos, resources, gs, clip);
      } else if (op == "BDC" || op == "BMC" || op == "EMC") {
        markedContent(op, operands, resources, marks);
      } else {
        apply(op, operands, gs, saved, path, resources, fonts, depth, clip);
      }
      operands.clear();
    }
  }

  static double num(const std::vector<Token>& ops, size_t fromEnd) {
    if (fromEnd >= ops.size() + 1 || fromEnd == 0) return 0;
    const Token& t = ops[ops.size() - fromEnd];
    return t.kind == Token::Kind::Number ? t.number : 0;
  }

  // The numbers at the end of the operands (after the last name, if any), at most 32:
  // ops[begin, end).
  struct Numbers {
    size_t begin = 0, end = 0;
    size_t size() const { return end - begin; }
  };
  static Numbers trailingNumbers(const std::vector<Token>& ops, std::string* name) {
    Numbers out{ops.size(), ops.size()};
    if (out.end > 0 && ops[out.end - 1].kind == Token::Kind::Name) {
      if (name != nullptr) *name = nameKey(ops[out.end - 1].text);
      --out.end;
    }
    out.begin = out.end;
    while (out.begin > 0 && ops[out.begin - 1].kind == Token::Kind::Number && out.size() < 32) --out.begin;
    return out;
  }

  // Copies the numbers into `values`, whose storage is kept (this runs for every colour
  // operator, and q and Q copy colours back and forth).
  static void assign(std::vector<double>& values, const std::vector<Token>& ops, Numbers numbers) {
    values.clear();
    for (size_t i = numbers.begin; i < numbers.end; ++i) values.push_back(ops[i].number);
  }

  void setSpace(Paint& p, SpacePtr s, QPDFObjectHandle resources) {
    p.inherited = 0;
    p.space = s ? s : GraySpace();
    p.values = InitialColor(*p.space);
    p.pattern.clear();
    p.resources = resources;
    p.verdict.reset();
    p.unread = !s;
    if (!s) p.verdict = true;  // a space we cannot read: nothing says it is grey
  }

  // Renderers refuse a colour operator with fewer numbers than its colour space takes (a
  // damaged stream, say), so the colour stays as it was; of more, they take the last.
  static bool tooFew(Numbers& numbers, const ColorSpace& space) {
    const auto need = static_cast<size_t>(std::max(space.components, 0));
    if (numbers.size() < need) return true;
    numbers.begin = numbers.end - need;
    return false;
  }

  void setColour(Paint& p, const std::vector<Token>& ops, QPDFObjectHandle resources) {
    std::string name;
    Numbers numbers = trailingNumbers(ops, &name);
    if (p.space->kind != ColorSpace::Kind::Pattern && !p.inherited && tooFew(numbers, *p.space)) return;
    assign(p.values, ops, numbers);
    p.pattern = name;
    p.resources = resources;
    p.verdict.reset();
    if (p.inherited) {
      // New values in the text's colour space, which a glyph cannot know: taken as colour.
      p.inherited = 0;
      p.verdict = true;
    }
  }

  void setDevice(Paint& p, SpacePtr s, const std::vector<Token>& ops) {
    Numbers numbers = trailingNumbers(ops, nullptr);
    if (tooFew(numbers, *s)) return;
    p.inherited = 0;
    p.unread = false;
    p.space = std::move(s);
    assign(p.values, ops, numbers);
    p.pattern.clear();
    p.verdict.reset();
  }

  void apply(std::string_view op, const std::vector<Token>& ops, GState& gs, SavedStates& saved,
             Path& path, QPDFObjectHandle& resources, Fonts& fonts, int depth, bool clip) {
    auto paintPath = [&](bool fill, bool stroke) {
      bool visible = !clip || path.box.meets(gs.clip) || (stroke && strokeBox(path, gs).meets(gs.clip));
      endPath(path, gs);
      if (!visible) return;
      if ((fill && paintIsColour(gs.fill, gs, depth)) || (stroke && paintIsColour(gs.stroke, gs, depth))) {
        found();
      }
    };
    switch (opCode(op)) {
      case opCode("q"):
        saved.push(gs);
        return;
      case opCode("Q"):
        saved.pop(gs);
        return;
      case opCode("m"):
        path.segments = 0;
        path.box.add(gs.ctm, num(ops, 2), num(ops, 1));
        return;
      case opCode("l"):
        addSegment(path);
        path.box.add(gs.ctm, num(ops, 2), num(ops, 1));
        return;
      case opCode("h"):
        path.joins = true;
        return;
      case opCode("w"):
        gs.lineWidth = std::fabs(num(ops, 1));
        return;
      case opCode("J"):
        gs.lineCap = static_cast<int>(std::clamp(num(ops, 1), -1.0, 3.0));
        return;
      case opCode("j"):
        gs.lineJoin = static_cast<int>(std::clamp(num(ops, 1), -1.0, 3.0));
        return;
      case opCode("M"):
        gs.miterLimit = std::fabs(num(ops, 1));
        return;
      case opCode("c"):
        addSegment(path);
        path.box.add(gs.ctm, num(ops, 6), num(ops, 5));
        path.box.add(gs.ctm, num(ops, 4), num(ops, 3));
        path.box.add(gs.ctm, num(ops, 2), num(ops, 1));
        return;
      case opCode("v"):
      case opCode("y"):
        addSegment(path);
        path.box.add(gs.ctm, num(ops, 4), num(ops, 3));
        path.box.add(gs.ctm, num(ops, 2), num(ops, 1));
        return;
      case opCode("re"): {
        double x = num(ops, 4), y = num(ops, 3), w = num(ops, 2), h = num(ops, 1);
        path.joins = true;
        path.segments = 0;
        path.box.add(gs.ctm, x, y);
        path.box.add(gs.ctm, x + w, y);
        path.box.add(gs.ctm, x, y + h);
        path.box.add(gs.ctm, x + w, y + h);
        return;
      }
      case opCode("f"):
      case opCode("F"):
      case opCode("f*"):
        paintPath(true, false);
        return;
      case opCode("S"):
      case opCode("s"):
        paintPath(false, true);
        return;
      case opCode("B"):
      case opCode("b"):
      case opCode("B*"):
      case opCode("b*"):
        paintPath(true, true);
        return;
      case opCode("n"):
        endPath(path, gs);
        return;
      case opCode("W"):
      case opCode("W*"):
        path.clips = true;
        return;
      case opCode("cm"): {
        Matrix m{num(ops, 6), num(ops, 5), num(ops, 4), num(ops, 3), num(ops, 2), num(ops, 1)};
        gs.ctm = times(m, gs.ctm);
        return;
      }
      case opCode("g"):
        setDevice(gs.fill, GraySpace(), ops);
        return;
      case opCode("G"):
        setDevice(gs.stroke, GraySpace(), ops);
        return;
      case opCode("rg"):
        setDevice(gs.fill, RgbSpace(), ops);
        return;
      case opCode("RG"):
        setDevice(gs.stroke, RgbSpace(), ops);
        return;
      case opCode("k"):
        setDevice(gs.fill, CmykSpace(), ops);
        return;
      case opCode("K"):
        setDevice(gs.stroke, CmykSpace(), ops);
        return;
      case opCode("cs"):
      case opCode("CS"): {
        std::string name = ops.empty() || ops.back().kind != Token::Kind::Name ? "/DeviceGray"
                                                                               : nameKey(ops.back().text);
        setSpace(op == "cs" ? gs.fill : gs.stroke, space(resources, name), resources);
        return;
      }
      case opCode("sc"):
      case opCode("scn"):
        setColour(gs.fill, ops, resources);
        return;
      case opCode("SC"):
      case opCode("SCN"):
        setColour(gs.stroke, ops, resources);
        return;
      case opCode("BT"):
        gs.tm = gs.tlm = Matrix{};
        gs.slackLeft = gs.slackRight = 0;
        gs.textClip = Box{};
        gs.textClips = false;
        return;
      case opCode("ET"):
        // Text shown in a clipping mode (4 to 7) clips what follows to its glyphs.
        if (gs.textClips) gs.clip = gs.clip.within(gs.textClip);
        gs.textClips = false;
        return;
      case opCode("Tr"):
        gs.textMode = static_cast<int>(num(ops, 1));
        return;
      case opCode("Tj"):
        showText(ops, gs, depth, clip, false);
        return;
      case opCode("TJ"):
        showText(ops, gs, depth, clip, true);
        return;
      case opCode("'"):
        nextLine(gs, 0, -gs.leading);
        showText(ops, gs, depth, clip, false);
        return;
      case opCode("\""):
        gs.wordSpace = num(ops, 3);
        gs.charSpace = num(ops, 2);
        nextLine(gs, 0, -gs.leading);
        showText(ops, gs, depth, clip, false);
        return;
      case opCode("Td"):
        nextLine(gs, num(ops, 2), num(ops, 1));
        return;
      case opCode("TD"):
        gs.leading = -num(ops, 1);
        nextLine(gs, num(ops, 2), num(ops, 1));
        return;
      case opCode("Tm"):
        gs.tm = gs.tlm = Matrix{num(ops, 6), num(ops, 5), num(ops, 4), num(ops, 3), num(ops, 2), num(ops, 1)};
        gs.slackLeft = gs.slackRight = 0;
        return;
      case opCode("T*"):
        nextLine(gs, 0, -gs.leading);
        return;
      case opCode("Tc"):
        gs.charSpace = num(ops, 1);
        return;
      case opCode("Tw"):
        gs.wordSpace = num(ops, 1);
        return;
      case opCode("Tz"):
        gs.hScale = num(ops, 1) / 100;
        return;
      case opCode("TL"):
        gs.leading = num(ops, 1);
        return;
      case opCode("Ts"):
        gs.rise = num(ops, 1);
        return;
      case opCode("d1"):
        d1_ = true;
        return;
      case opCode("Tf"):
        setFont(ops, gs, resources, fonts);
        return;
      case opCode("Do"):
        if (!ops.empty() && ops.back().kind == Token::Kind::Name) {
          xobject(resource(resources, "/XObject", nameKey(ops.back().text)), resources, gs, depth, clip);
        }
        return;
      case opCode("gs"):
        if (!ops.empty() && ops.back().kind == Token::Kind::Name) {
          graphicsState(resource(resources, "/ExtGState", nameKey(ops.back().text)), gs);
        }
        return;
      case opCode("sh"):
        if (!(gs.fillAlpha > 0)) return;
        if (!ops.empty() && ops.back().kind == Token::Kind::Name) {
          QPDFObjectHandle shading = resource(resources, "/Shading", nameKey(ops.back().text));
          if ((!clip || shadingVisible(shading, gs)) && shadingIsColour(shading)) found();
        }
        return;
      default:
        return;
    }
  }

  // gs: the entries of a graphics state parameter dictionary that bear on what shows.
  // A soft mask is not evaluated: where one is set, the constant alphas are not taken to
  // lessen what shows (but an alpha of 0 still paints nothing).
  static void graphicsState(QPDFObjectHandle dict, GState& gs) {
    if (!dict.isDictionary()) return;
    auto number = [&](const char* key, double& into) {
      QPDFObjectHandle v = dict.getKey(key);
      if (v.isNumber()) into = std::clamp(v.getNumericValue(), 0.0, 1.0);
    };
    number("/ca", gs.fillAlpha);
    number("/CA", gs.strokeAlpha);
    QPDFObjectHandle lw = dict.getKey("/LW");
    if (lw.isNumber()) gs.lineWidth = std::fabs(lw.getNumericValue());
    QPDFObjectHandle mask = dict.getKey("/SMask");
    gs.softMask = mask.isDictionary() ? true : mask.isName() ? false : gs.softMask;
  }

  // Tf: the font and its size. What a font name means is looked up once per stream.
  void setFont(const std::vector<Token>& ops, GState& gs, QPDFObjectHandle resources, Fonts& fonts) {
    gs.fontSize = num(ops, 1);
    std::string_view raw;
    for (const Token& t : ops) {
      if (t.kind == Token::Kind::Name) raw = t.text;
    }
    auto known = std::find_if(fonts.begin(), fonts.end(), [&](const FontInUse& f) { return f.raw == raw; });
    if (known == fonts.end()) {
      FontInUse f;
      f.raw = raw;
      QPDFObjectHandle font = resource(resources, "/Font", raw.empty() ? std::string() : nameKey(raw));
      if (font.isDictionary()) {
        QPDFObjectHandle subtype = font.getKey("/Subtype");
        f.simple = subtype.isName() && subtype.getName() != "/Type0" && subtype.getName() != "/Type3";
        if (subtype.isNameAndEquals("/Type3")) f.type3 = font;
        f.unbounded = f.type3.isDictionary() || vertical(font);
      }
      fonts.push_back(std::move(f));
      known = fonts.end() - 1;
    }
    gs.simpleFont = known->simple;
    gs.type3 = known->type3;
    if (known->type3.isDictionary()) gs.type3Outer = resources;
    gs.textUnbounded = known->unbounded;
  }

  // Text that shows nothing but spaces in a simple font puts no ink on the page.
  static bool onlySpaces(const std::vector<Token>& ops, const GState& gs) {
    if (!gs.simpleFont) return false;
    bool any = false;
    for (const Token& t : ops) {
      if (t.kind != Token::Kind::String) continue;
      if (!t.blank) return false;
      any = true;
    }
    return any;
  }

  // Td and its kin: the next line starts at (tx, ty) from the start of this one.
  static void nextLine(GState& gs, double tx, double ty) {
    gs.tlm = times(Matrix{1, 0, 0, 1, tx, ty}, gs.tlm);
    gs.tm = gs.tlm;
    gs.slackLeft = gs.slackRight = 0;
  }

  // A composite font that writes downwards (a vertical CMap).
  static bool vertical(QPDFObjectHandle font) {
    if (!font.getKey("/Subtype").isNameAndEquals("/Type0")) return false;
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    if (encoding.isName()) {
      const std::string name = encoding.getName();
      return name.size() >= 2 && name.compare(name.size() - 2, 2, "-V") == 0;
    }
    if (encoding.isStream()) {
      QPDFObjectHandle mode = encoding.getDict().getKey("/WMode");
      return !mode.isInteger() || mode.getIntValue() != 0;
    }
    return true;
  }

  // The box on the page that the text `ops` shows can reach, without reading glyph
  // widths: from where the text starts, every byte at most two ems wide (with the
  // character and word spacing), up to one em to the left and below the baseline and two
  // above, moved by the numbers of a TJ array and by what the text shown before it on the
  // same line may have moved. Notes how far this text may move what follows it.
  static Box textBox(const std::vector<Token>& ops, GState& gs, bool tj) {
    const double size = std::fabs(gs.fontSize), th = std::fabs(gs.hScale);
    double bytes = 0, pushLeft = 0, pushRight = 0;
    for (const Token& t : ops) {
      if (t.kind == Token::Kind::String) {
        // The bytes as written bound the bytes shown (escapes and hex digits only shrink).
        double written = static_cast<double>(t.text.size() > 2 ? t.text.size() - 2 : 0);
        bytes += t.text.starts_with("<") ? std::ceil(written / 2) : written;
      } else if (tj && t.kind == Token::Kind::Number) {
        double move = t.number / 1000 * size * th;
        if (move > 0) pushLeft += move;
        else pushRight -= move;
      }
    }
    const double spacing = (std::fabs(gs.charSpace) + std::fabs(gs.wordSpace)) * th;
    double left = size * th + pushLeft + bytes * spacing + gs.slackLeft;
    double right = size * th + bytes * (2 * size * th + spacing) + pushRight + gs.slackRight;
    gs.slackLeft += pushLeft + bytes * spacing;
    gs.slackRight += pushRight + bytes * (2 * size * th + spacing);
    if (gs.textUnbounded) return Box::everything();
    if (gs.hScale < 0 || gs.fontSize < 0) left = right = std::max(left, right);  // mirrored
    const double below = gs.fontSize < 0 ? 2 * size : size, above = gs.fontSize < 0 ? size : 2 * size;
    return Box::of(times(gs.tm, gs.ctm), -left, gs.rise - below, right, gs.rise + above);
  }

  // A text-showing operator with its operands (TJ: `tj`).
  void showText(const std::vector<Token>& ops, GState& gs, int depth, bool clip, bool tj) {
    const Box box = textBox(ops, gs, tj);
    if (gs.textMode >= 4 && gs.textMode <= 7) {
      gs.textClips = true;
      gs.textClip.add(Matrix{}, box.x1, box.y1);
      gs.textClip.add(Matrix{}, box.x2, box.y2);
    }
    if (clip && !box.meets(gs.clip)) return;
    if (gs.textMode == 3 || gs.textMode == 7 || onlySpaces(ops, gs)) return;
    if (gs.type3.isDictionary() && type3Text(ops, gs, depth)) return;
    text(gs, depth);
  }

  // Text in a Type 3 font: what the procedures of the glyphs it shows paint. False when a
  // code does not lead to a procedure (the caller then takes the text as painted in its
  // own colour).
  bool type3Text(const std::vector<Token>& ops, GState& gs, int depth) {
    const std::vector<std::string>& names = glyphNames(gs.type3);
    QPDFObjectHandle procs = gs.type3.getKey("/CharProcs");
    if (!procs.isDictionary()) return false;
    QPDFObjectHandle own = gs.type3.getKey("/Resources");
    const bool ownResources = own.isDictionary();
    QPDFObjectHandle resources = ownResources ? own : gs.type3Outer;
    bool inTextColour = false;
    std::set<std::string_view> seen;
    for (const Token& t : ops) {
      if (t.kind != Token::Kind::String) continue;
      for (unsigned char code : stringBytes(t.text)) {
        const std::string& name = names[code];
        if (name.empty()) return false;
        if (!seen.insert(name).second) continue;
        QPDFObjectHandle proc = procs.getKey(name);
        if (!proc.isStream()) return false;
        GlyphPaint g = glyph(gs.type3, ownResources, resources, name, proc, depth);
        if (g.d1) {
          inTextColour = true;
        } else if (g.ownColour || (g.usesFill && paintIsColour(gs.fill, gs, depth)) ||
                   (g.usesStroke && paintIsColour(gs.stroke, gs, depth))) {
          found();
          return true;
        }
      }
    }
    if (inTextColour) text(gs, depth);
    return true;
  }

  // The glyph name of each code of the Type 3 font `font` (empty: none).
  const std::vector<std::string>& glyphNames(QPDFObjectHandle font) {
    if (font.isIndirect()) {
      auto it = cache_.glyphNames.find(font.getObjGen());
      if (it != cache_.glyphNames.end()) return it->second;
    }
    std::vector<std::string> names(256);
    QPDFObjectHandle encoding = font.getKey("/Encoding");
    QPDFObjectHandle differences = encoding.isDictionary() ? encoding.getKey("/Differences")
                                                           : QPDFObjectHandle::newNull();
    if (differences.isArray()) {
      long code = -1;
      for (QPDFObjectHandle item : differences.getArrayAsVector()) {
        if (item.isInteger()) {
          code = item.getIntValue();
        } else if (item.isName() && code >= 0 && code < 256) {
          names[static_cast<size_t>(code++)] = item.getName();
        }
      }
    }
    if (font.isIndirect()) return cache_.glyphNames[font.getObjGen()] = std::move(names);
    scratchNames_ = std::move(names);
    return scratchNames_;
  }

  // What the procedure of one Type 3 glyph paints; kept for the document when it cannot
  // depend on the page it is shown on.
  GlyphPaint glyph(QPDFObjectHandle font, bool ownResources, QPDFObjectHandle resources,
                   const std::string& name, QPDFObjectHandle proc, int depth) {
    const bool cacheable = font.isIndirect() && (ownResources || !resources.isDictionary() || resources.isIndirect());
    const auto key = std::make_tuple(font.getObjGen(),
                                     ownResources || !resources.isIndirect() ? QPDFObjGen() : resources.getObjGen(),
                                     name);
    if (cacheable) {
      auto it = cache_.glyphs.find(key);
      if (it != cache_.glyphs.end()) return it->second;
    }
    GlyphPaint g;
    if (!depthAllowed(depth + 1)) return g;
    if (active_.contains(proc.getObjGen())) {
      g.d1 = true;  // not followed: taken as painted in the text's colour
    } else {
      Walker inner(pdf_, tol_, cache_);
      inner.active_ = active_;
      GState start;
      start.fill.inherited = 1;
      start.stroke.inherited = 2;
      inner.form(proc, resources, start, depth + 1, false);
      operators_ += inner.operators_;
      stoppedWith(inner);
      g.d1 = inner.d1_;
      g.ownColour = inner.colour_;
      g.usesFill = (inner.inheritedUse_ & 1) != 0;
      g.usesStroke = (inner.inheritedUse_ & 2) != 0;
    }
    if (cacheable && unfinished_.empty()) cache_.glyphs[key] = g;
    return g;
  }

  // The bytes of a string token as written: (literal) with its escapes, or <hex>.
  static std::string stringBytes(std::string_view raw) {
    std::string out;
    if (raw.size() >= 2 && raw.front() == '<') {
      int half = -1;
      for (char c : raw.substr(1)) {
        int v = std::isdigit(static_cast<unsigned char>(c))   ? c - '0'
                : (c >= 'a' && c <= 'f')                      ? c - 'a' + 10
                : (c >= 'A' && c <= 'F')                      ? c - 'A' + 10
                                                              : -1;
        if (v < 0) continue;
        if (half < 0) {
          half = v;
        } else {
          out += static_cast<char>(half * 16 + v);
          half = -1;
        }
      }
      if (half >= 0) out += static_cast<char>(half * 16);
      return out;
    }
    if (raw.size() < 2 || raw.front() != '(') return out;
    raw = raw.substr(1, raw.back() == ')' ? raw.size() - 2 : raw.size() - 1);
    for (size_t i = 0; i < raw.size(); ++i) {
      char c = raw[i];
      if (c != '\\' || i + 1 >= raw.size()) {
        out += c;
        continue;
      }
      char e = raw[++i];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case '\r':
          if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
          break;
        case '\n':
          break;
        default:
          if (e >= '0' && e <= '7') {
            int v = e - '0';
            for (int k = 0; k < 2 && i + 1 < raw.size() && raw[i + 1] >= '0' && raw[i + 1] <= '7'; ++k) {
              v = v * 8 + (raw[++i] - '0');
            }
            out += static_cast<char>(v & 0xFF);
          } else {
            out += e;
          }
      }
    }
    return out;
  }

  void text(GState& gs, int depth) {
    int mode = gs.textMode;
    bool fill = mode == 0 || mode == 2 || mode == 4 || mode == 6;
    bool stroke = mode == 1 || mode == 2 || mode == 5 || mode == 6;
    if ((fill && paintIsColour(gs.fill, gs, depth)) || (stroke && paintIsColour(gs.stroke, gs, depth))) {
      found();
    }
  }

  bool unitSquareVisible(const GState& gs) const { return Box::of(gs.ctm, 0, 0, 1, 1).meets(gs.clip); }

  // `sh` fills the whole clip, or no more than the shading's own box; an axial shading
  // not extended paints only the strip across its axis, a radial one not extended only
  // the box of its two circles.
  static bool shadingVisible(QPDFObjectHandle shading, const GState& gs) {
    QPDFObjectHandle dict = shading.isStream() ? shading.getDict() : shading;
    if (!dict.isDictionary() || gs.clip.empty()) return false;
    std::vector<double> bbox = numberArray(dict.getKey("/BBox"));
    if (bbox.size() == 4 && !Box::of(gs.ctm, bbox[0], bbox[1], bbox[2], bbox[3]).meets(gs.clip)) return false;
    QPDFObjectHandle type = dict.getKey("/ShadingType");
    const int t = type.isInteger() ? type.getIntValueAsInt() : 0;
    std::vector<double> coords = numberArray(dict.getKey("/Coords"));
    QPDFObjectHandle extendObj = dict.getKey("/Extend");
    bool extend[2] = {false, false};
    if (extendObj.isArray() && extendObj.getArrayNItems() == 2) {
      for (int i = 0; i < 2; ++i) {
        QPDFObjectHandle e = extendObj.getArrayItem(i);
        extend[i] = e.isBool() && e.getBoolValue();
      }
    }
    if (t == 2 && coords.size() == 4) {
      // The parameter along the axis at each corner of the clip, in the shading's space:
      // the strip 0 <= t <= 1 (or beyond an extended end) misses a box whose corners all
      // lie beyond one end.
      const Matrix& m = gs.ctm;
      const double det = m.a * m.d - m.b * m.c;
      const double dx = coords[2] - coords[0], dy = coords[3] - coords[1];
      const double len2 = dx * dx + dy * dy;
      if (!(std::fabs(det) > 0) || !(len2 > 0) || !std::isfinite(det)) return true;
      const Box& c = gs.clip;
      if (!std::isfinite(c.x1) || !std::isfinite(c.x2) || !std::isfinite(c.y1) || !std::isfinite(c.y2) ||
          std::fabs(c.x1) > 1e12 || std::fabs(c.x2) > 1e12 || std::fabs(c.y1) > 1e12 || std::fabs(c.y2) > 1e12) {
        return true;
      }
      bool allBefore = true, allAfter = true;
      for (double px : {c.x1, c.x2}) {
        for (double py : {c.y1, c.y2}) {
          // The inverse of the transformation, applied to the corner.
          const double ux = px - m.e, uy = py - m.f;
          const double x = (m.d * ux - m.c * uy) / det, y = (-m.b * ux + m.a * uy) / det;
          const double at = ((x - coords[0]) * dx + (y - coords[1]) * dy) / len2;
          allBefore = allBefore && at < 0;
          allAfter = allAfter && at > 1;
        }
      }
      return !((allBefore && !extend[0]) || (allAfter && !extend[1]));
    }
    if (t == 3 && coords.size() == 6 && !extend[0] && !extend[1]) {
      Box b = Box::of(gs.ctm, coords[0] - std::fabs(coords[2]), coords[1] - std::fabs(coords[2]),
                      coords[0] + std::fabs(coords[2]), coords[1] + std::fabs(coords[2]));
      const Box other = Box::of(gs.ctm, coords[3] - std::fabs(coords[5]), coords[4] - std::fabs(coords[5]),
                                coords[3] + std::fabs(coords[5]), coords[4] + std::fabs(coords[5]));
      b.x1 = std::min(b.x1, other.x1);
      b.y1 = std::min(b.y1, other.y1);
      b.x2 = std::max(b.x2, other.x2);
      b.y2 = std::max(b.y2, other.y2);
      return b.meets(gs.clip);
    }
    return true;
  }

  static void addSegment(Path& path) {
    if (++path.segments > 1) path.joins = true;
  }

  // Where a stroke of the path paints: its box grown on every side by half the line
  // width in user space, taken to the page through the transformation (an ellipse's
  // extent on each axis), drawn out by square caps and by miter joins as far as the
  // miter limit lets them reach.
  static Box strokeBox(const Path& path, const GState& gs) {
    if (path.box.empty()) return path.box;
    double reach = 1;
    if (gs.lineCap == 2) reach = std::sqrt(2.0);
    if (path.joins && gs.lineJoin == 0) reach = std::max(reach, std::min(gs.miterLimit, 1e6));
    const double half = gs.lineWidth / 2 * reach;
    const Matrix& m = gs.ctm;
    const double ex = half * std::hypot(m.a, m.c), ey = half * std::hypot(m.b, m.d);
    if (!std::isfinite(ex) || !std::isfinite(ey)) return Box::everything();
    Box b = path.box;
    b.x1 -= ex;
    b.x2 += ex;
    b.y1 -= ey;
    b.y2 += ey;
    return b;
  }

  // Painting or `n` ends the path; a path W or W* marked then cuts the clip down to its
  // box. A clip without a path is ignored, as renderers do.
  // A clipping path without area (a lone moveto, a line) clips everything away.
  static void endPath(Path& path, GState& gs) {
    if (path.clips && !path.box.empty()) {
      gs.clip = path.box.x1 < path.box.x2 && path.box.y1 < path.box.y2 ? gs.clip.within(path.box) : Box{};
    }
    path = Path{};
  }

  void xobject(QPDFObjectHandle x, QPDFObjectHandle resources, GState& gs, int depth, bool clip) {
    if (!x.isStream()) return;
    QPDFObjectHandle dict = x.getDict();
    if (!prints(dict.getKey("/OC"))) return;
    QPDFObjectHandle subtype = dict.getKey("/Subtype");
    if (!subtype.isName()) return;
    if (subtype.getName() == "/Image") {
      if (clip && !unitSquareVisible(gs)) return;
      if (!(gs.fillAlpha > 0)) return;
      bool v = isStencil(dict) ? paintIsColour(gs.fill, gs, depth) : imageIsColour(x, resources, printedArea(gs.ctm));
      if (v) found();
    } else if (subtype.getName() == "/Form") {
      form(x, resources, gs, depth + 1, clip);
    }
  }

  // An inline image: "BI <entries> ID <data> EI", `pos` just after BI. Returns the position
  // after EI.
  size_t inlineImage(std::string_view s, size_t pos, QPDFObjectHandle resources, GState& gs, bool clip) {
    size_t id = pos;
    // The entries end at the operator ID, a word of its own.
    while (true) {
      id = s.find("ID", id);
      if (id == std::string_view::npos) return s.size();
      bool before = id == 0 || isWhite(s[id - 1]) || isDelimiter(s[id - 1]);
      bool after = id + 2 >= s.size() || isWhite(s[id + 2]);
      if (before && after) break;
      id += 2;
    }
    std::string entries(s.substr(pos, id - pos));
    size_t dataStart = std::min(id + 3, s.size());
    QPDFObjectHandle dict;
    try {
      dict = QPDFObjectHandle::parse("<<" + entries + ">>");
    } catch (...) {
      dict = QPDFObjectHandle::newDictionary();
    }
    if (!dict.isDictionary()) dict = QPDFObjectHandle::newDictionary();
    // Where the data ends: by its length when unfiltered or given, else at an "EI" that
    // stands as a word of its own.
    QPDFObjectHandle filter = dict.getKey("/F");
    if (filter.isNull()) filter = dict.getKey("/Filter");
    bool filtered = filter.isName() || (filter.isArray() && filter.getArrayNItems() > 0);
    size_t dataEnd = std::string_view::npos;
    QPDFObjectHandle length = dict.getKey("/L");
    if (length.isNull()) length = dict.getKey("/Length");
    SpacePtr spaceOf;
    QPDFObjectHandle cs = dict.getKey("/CS");
    if (cs.isNull()) cs = dict.getKey("/ColorSpace");
    bool stencil = isStencil(dict);
    if (stencil) {
      spaceOf = GraySpace();
    } else if (!cs.isNull()) {
      spaceOf = cs.isName() ? space(resources, cs.getName()) : ReadColorSpace(cs, resources);
    }
    if (length.isInteger() && length.getIntValueAsInt() >= 0) {
      dataEnd = dataStart + static_cast<size_t>(length.getIntValueAsInt());
    } else if (!filtered && (spaceOf || stencil)) {
      auto key = [&](const char* a, const char* b) {
        QPDFObjectHandle v = dict.getKey(a);
        if (v.isNull()) v = dict.getKey(b);
        return v.isNumber() ? static_cast<size_t>(std::max(0.0, v.getNumericValue())) : size_t{0};
      };
      size_t w = key("/W", "/Width"), h = key("/H", "/Height");
      size_t bpc = stencil ? 1 : key("/BPC", "/BitsPerComponent");
      size_t comps = stencil ? 1 : static_cast<size_t>(std::max(spaceOf->components, 1));
      if (w < 100000 && h < 100000 && bpc <= 16) dataEnd = dataStart + (w * comps * bpc + 7) / 8 * h;
    }
    size_t after = 0;
    if (dataEnd != std::string_view::npos && dataEnd <= s.size()) {
      size_t ei = s.find("EI", dataEnd);
      after = ei == std::string_view::npos ? s.size() : ei + 2;
    } else {
      size_t at = dataStart;
      while (true) {
        at = s.find("EI", at);
        if (at == std::string_view::npos) {
          dataEnd = after = s.size();
          break;
        }
        bool before = at > dataStart && isWhite(s[at - 1]);
        bool afterOk = at + 2 >= s.size() || isWhite(s[at + 2]);
        if (before && afterOk) {
          dataEnd = at - 1;
          after = at + 2;
          break;
        }
        at += 2;
      }
    }
    if (clip && !unitSquareVisible(gs)) return after;
    if (!(gs.fillAlpha > 0)) return after;
    if (stencil) {
      if (paintIsColour(gs.fill, gs, 0)) found();
      return after;
    }
    if (!spaceOf) {
      if (cs.isNull()) return after;  // no space: nothing this reader can paint
      found();
      return after;
    }
    if (AlwaysNeutral(*spaceOf)) return after;
    // Expand the abbreviations the library's decoders need.
    QPDFObjectHandle full = QPDFObjectHandle::newDictionary();
    const char* names[][2] = {{"/W", "/Width"}, {"/H", "/Height"}, {"/BPC", "/BitsPerComponent"},
                              {"/F", "/Filter"}, {"/DP", "/DecodeParms"}, {"/D", "/Decode"}};
    for (auto& pair : names) {
      QPDFObjectHandle v = dict.getKey(pair[0]);
      if (v.isNull()) v = dict.getKey(pair[1]);
      if (!v.isNull()) full.replaceKey(pair[1], v);
    }
    auto expand = [](QPDFObjectHandle v) {
      static const std::pair<const char*, const char*> filters[] = {
          {"/AHx", "/ASCIIHexDecode"}, {"/A85", "/ASCII85Decode"}, {"/LZW", "/LZWDecode"},
          {"/Fl", "/FlateDecode"},     {"/RL", "/RunLengthDecode"}, {"/CCF", "/CCITTFaxDecode"},
          {"/DCT", "/DCTDecode"}};
      if (!v.isName()) return v;
      for (auto& [abbr, name] : filters) {
        if (v.getName() == abbr) return QPDFObjectHandle::newName(name);
      }
      return v;
    };
    QPDFObjectHandle f = full.getKey("/Filter");
    if (f.isName()) full.replaceKey("/Filter", expand(f));
    if (f.isArray()) {
      QPDFObjectHandle list = QPDFObjectHandle::newArray();
      for (QPDFObjectHandle item : f.getArrayAsVector()) list.appendItem(expand(item));
      full.replaceKey("/Filter", list);
    }
    size_t end = std::min(dataEnd, s.size());
    std::string data(s.substr(dataStart, end > dataStart ? end - dataStart : 0));
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf_, data);
    QPDFObjectHandle streamDict = stream.getDict();
    for (const std::string& k : full.getKeys()) streamDict.replaceKey(k, full.getKey(k));
    if (ImageIsColor(stream, spaceOf, tol_, printedArea(gs.ctm))) found();
    return after;
  }

  QPDF& pdf_;
  double tol_;
  ColorCache& cache_;
  Box visible_ = Box::everything();
  bool colour_ = false;
  std::optional<bool> needAppearances_;
  long operators_ = 0;
  std::set<QPDFObjGen> active_;
  bool d1_ = false;         ///< a glyph procedure said d1
  int inheritedUse_ = 0;    ///< see Paint::inherited
  int hidden_ = 0;          ///< marked content of layers that do not print, open
  std::string unfinished_;  ///< why the walk stopped before the end of the drawing
  std::vector<std::string> scratchNames_;  ///< glyphNames of a font that is no object of its own
};

}  // namespace

std::optional<Rect> VisibleBox(const std::optional<Rect>& mediaBox,
                               const std::optional<Rect>& cropBox) {
  auto rect = [](const std::optional<Rect>& r) -> std::optional<Rect> {
    if (!r) return std::nullopt;
    return Rect{std::min(r->x1, r->x2), std::min(r->y1, r->y2), std::max(r->x1, r->x2),
                std::max(r->y1, r->y2)};
  };
  std::optional<Rect> media = rect(mediaBox);
  if (!media) return std::nullopt;
  if (std::optional<Rect> crop = rect(cropBox)) {
    media->x1 = std::max(media->x1, crop->x1);
    media->y1 = std::max(media->y1, crop->y1);
    media->x2 = std::min(media->x2, crop->x2);
    media->y2 = std::min(media->y2, crop->y2);
  }
  return media;
}

bool PageIsColor(QPDF& pdf, const PageDrawing& page, double tolerance, ColorCache& cache) {
  Walker walker(pdf, tolerance, cache);
  const bool colour = walker.page(page);
  if (!colour && !walker.unfinished().empty()) throw std::runtime_error(walker.unfinished());
  return colour;
}

}  // namespace pdf
