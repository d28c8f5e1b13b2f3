/*
 * Turns PDF function objects into evaluable PdfFunction values and computes their outputs.
 * ReadFunction checks a dictionary, stream or array and yields a null pointer when its structure
 * is unusable, so Evaluate can index domains, parts and encode pairs without checking their counts
 * again. Evaluate clamps the inputs to the domain, dispatches on the type and clamps results to
 * the range if there is one; an empty vector means failure. Calculator programs take two stages:
 * PsReader parses the text once into blocks, and a fresh PsMachine runs those blocks for each
 * evaluation.
 */
#include "pdf/color_function.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <qpdf/Constants.h>

namespace pdf {

namespace {

// One token of a type 4 program: a number, a boolean, an operator, or a conditional whose
// blocks are indexes into PsProgram::blocks.
struct PsOp {
  // The kind decides which other fields count: value for Number and Bool, op for Operator, block1
  // for If, and both blocks for IfElse.
  enum class Kind { Number, Bool, Operator, If, IfElse } kind = Kind::Number;
  double value = 0;
  int op = 0;      // index into kPsOperators
  int block1 = -1;
  int block2 = -1;
};

// Blocks are kept flat and numbered in the order their braces open. For "{ dup 0 lt { pop 0 } { 1
// } ifelse }", block 0 holds dup, 0, lt and an IfElse whose block1 is 1 and block2 is 2.
struct PsProgram {
  std::vector<std::vector<PsOp>> blocks;  // block 0 is the program
};

// Parsed operators store a position in this table, while PsMachine::apply compares the text found
// there, so a name added here also needs a branch in apply. The words if and ifelse are absent
// because the reader turns them into their own kinds.
constexpr std::string_view kPsOperators[] = {
    "abs",  "add",  "atan",  "ceiling", "cos",   "cvi",  "cvr",   "div",  "exp",
    "floor", "idiv", "ln",   "log",     "mod",   "mul",  "neg",   "round", "sin",
    "sqrt", "sub",  "truncate", "and",  "bitshift", "eq", "false", "ge",   "gt",
    "le",   "lt",   "ne",    "not",     "or",    "true", "xor",   "copy", "dup",
    "exch", "index", "pop",  "roll",
};

// Returns -1 for a word that is not an operator, which the reader takes as a cue to try it as a
// number.
int operatorIndex(std::string_view word) {
  for (size_t i = 0; i < std::size(kPsOperators); ++i) {
    if (kPsOperators[i] == word) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// One parsed function; type selects which group of fields below is meaningful. Domain and range
// hold low/high pairs, so their sizes are twice the number of inputs and outputs.
struct PdfFunction {
  int type = 0;  // 0, 2, 3, 4; -1: an array of one-output functions
  std::vector<double> domain;
  std::vector<double> range;
  // Type 0.
  std::vector<int> size;
  int bitsPerSample = 8;
  // An empty encode or decode is legal for type 0: evaluation then falls back to the whole grid
  // and to the range. Type 3 also uses encode, but there one pair per part is mandatory.
  std::vector<double> encode;
  std::vector<double> decode;
  std::string samples;
  // Type 2.
  std::vector<double> c0{0}, c1{1};
  double exponent = 1;
  // Type 3 (and the parts of an array).
  std::vector<FunctionPtr> parts;
  // Holds one entry fewer than parts: two bounds split the domain among three parts.
  std::vector<double> bounds;
  // Type 4.
  PsProgram program;
};

namespace {

// One non-numeric item discards the whole array, so a damaged array looks the same to callers as a
// missing one, and they apply the same default or rejection to both.
std::vector<double> numbers(QPDFObjectHandle obj) {
  std::vector<double> out;
  if (!obj.isArray()) return out;
  for (QPDFObjectHandle item : obj.getArrayAsVector()) {
    if (!item.isNumber()) return {};
    out.push_back(item.getNumericValue());
  }
  return out;
}

// ---- the PostScript calculator ----

class PsReader {
 public:
  // Keeps only a view, so the text must outlive the reader. The parsed program holds no views into
  // it.
  explicit PsReader(std::string_view text) : text_(text) {}

  // Reads "{ ... }" into `program`; false on any malformation.
  bool read(PsProgram& program) {
    // Block 0 must exist before parsing starts, since readBlock appends to blocks by index.
    program.blocks.emplace_back();
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != '{') return false;
    ++pos_;
    // Success is decided at the brace matching the first one; text after it is not examined.
    return readBlock(program, 0, 0);
  }

 private:
  void skipSpace() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '%') {
        while (pos_ < text_.size() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0') {
        ++pos_;
      } else {
        return;
      }
    }
  }

  // Parses up to and including the closing brace, the opening one having been consumed by the
  // caller. Recursion follows brace nesting, so the depth limit bounds native stack use on hostile
  // nesting.
  bool readBlock(PsProgram& program, size_t index, int depth) {
    if (depth > 100) return false;
    std::vector<int> pending;  // blocks read but not yet taken by if / ifelse
    while (true) {
      skipSpace();
      if (pos_ >= text_.size()) return false;
      char c = text_[pos_];
      if (c == '}') {
        ++pos_;
        // A block must be consumed by if or ifelse before the enclosing block ends.
        return pending.empty();
      }
      if (c == '{') {
        ++pos_;
        program.blocks.emplace_back();
        // An index is remembered rather than a reference because nested blocks also append to the
        // vector, which may move its elements.
        size_t inner = program.blocks.size() - 1;
        if (!readBlock(program, inner, depth + 1)) return false;
        pending.push_back(static_cast<int>(inner));
        continue;
      }
      // The word stops before a delimiter without consuming it, so "0}" gives the number 0 and
      // leaves the brace to close the block on the next pass.
      size_t start = pos_;
      while (pos_ < text_.size()) {
        char d = text_[pos_];
        if (d == ' ' || d == '\t' || d == '\r' || d == '\n' || d == '\f' || d == '\0' ||
            d == '{' || d == '}' || d == '%') {
          break;
        }
        ++pos_;
      }
      std::string_view word = text_.substr(start, pos_ - start);
      PsOp op;
      if (word == "if") {
        if (pending.size() != 1) return false;
        op.kind = PsOp::Kind::If;
        op.block1 = pending[0];
        pending.clear();
      } else if (word == "ifelse") {
        if (pending.size() != 2) return false;
        op.kind = PsOp::Kind::IfElse;
        op.block1 = pending[0];
        op.block2 = pending[1];
        pending.clear();
      } else {
        // Blocks must directly precede their conditional: "{ pop } 3 if" fails here at the 3.
        if (!pending.empty()) return false;
        int index_of = operatorIndex(word);
        if (index_of >= 0) {
          op.kind = PsOp::Kind::Operator;
          op.op = index_of;
        } else {
          // strtod needs a terminated string, which a view into the text does not provide. The
          // whole word must be consumed, so "1.5x" is rejected, and the finite check rejects words
          // such as "inf" that strtod accepts.
          std::string copy(word);
          char* end = nullptr;
          double v = std::strtod(copy.c_str(), &end);
          if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(v)) return false;
          op.kind = PsOp::Kind::Number;
          op.value = v;
        }
      }
      program.blocks[index].push_back(op);
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// A stack entry. Booleans store 0 or 1 in v with isBool set; isInt records whether the number
// counts as an integer, which idiv, mod, the bitwise operators and the stack operators with counts
// insist on.
struct PsValue {
  double v = 0;
  bool isBool = false;
  bool isInt = false;
};

// Runs one program over a caller-owned stack. The operation count is never reset, so each
// evaluation needs its own machine, and the program must outlive it because only a reference is
// held.
class PsMachine {
 public:
  explicit PsMachine(const PsProgram& program) : program_(program) {}

  // The stack carries the inputs in and the results out. After a false return its contents are
  // partly processed and should be discarded.
  bool run(std::vector<PsValue>& stack) { return runBlock(0, stack, 0); }

 private:
  bool runBlock(int block, std::vector<PsValue>& s, int depth) {
    if (depth > 100) return false;
    for (const PsOp& op : program_.blocks[static_cast<size_t>(block)]) {
      // The count spans all nested blocks, so the limit applies to the whole run rather than to
      // one block.
      if (++operations_ > kMaxPsOperations) return false;
      switch (op.kind) {
        case PsOp::Kind::Number: {
          // Integer status comes from the value, not the spelling, so "2.0" counts as an integer
          // just like "2". Larger literals, from 1e9 up in magnitude, are treated as reals.
          PsValue v{op.value, false, op.value == std::trunc(op.value) && std::fabs(op.value) < 1e9};
          if (!push(s, v)) return false;
          break;
        }
        case PsOp::Kind::Bool:
          if (!push(s, PsValue{op.value, true, false})) return false;
          break;
        case PsOp::Kind::If: {
          if (s.empty() || !s.back().isBool) return false;
          bool c = s.back().v != 0;
          s.pop_back();
          if (c && !runBlock(op.block1, s, depth + 1)) return false;
          break;
        }
        case PsOp::Kind::IfElse: {
          if (s.empty() || !s.back().isBool) return false;
          bool c = s.back().v != 0;
          s.pop_back();
          if (!runBlock(c ? op.block1 : op.block2, s, depth + 1)) return false;
          break;
        }
        case PsOp::Kind::Operator:
          if (!apply(kPsOperators[static_cast<size_t>(op.op)], s)) return false;
          break;
      }
    }
    return true;
  }

  // Guards the operators that grow the stack. Those that pop operands first and put back one
  // result cannot exceed the earlier size, so they append directly.
  static bool push(std::vector<PsValue>& s, PsValue v) {
    if (s.size() >= static_cast<size_t>(kMaxPsStack)) return false;
    s.push_back(v);
    return true;
  }

  static PsValue num(double v) {
    return PsValue{v, false, false};
  }
  static PsValue integer(double v) { return PsValue{v, false, true}; }

  // Executes one operator and returns false on too few operands, a wrong operand type or an
  // undefined result. Operands may already be popped by then, which is harmless because a false
  // return ends the run.
  static bool apply(std::string_view w, std::vector<PsValue>& s) {
    auto need = [&](size_t n) { return s.size() >= n; };
    auto pop = [&]() {
      PsValue v = s.back();
      s.pop_back();
      return v;
    };
    // Numeric operators of one operand.
    if (w == "abs" || w == "ceiling" || w == "cos" || w == "cvi" || w == "cvr" ||
        w == "floor" || w == "ln" || w == "log" || w == "neg" || w == "round" || w == "sin" ||
        w == "sqrt" || w == "truncate") {
      if (!need(1) || s.back().isBool) return false;
      PsValue a = pop();
      double r = 0;
      // Integer status survives operators such as abs and floor, is forced on by cvi, and is
      // dropped by cvr and by the trigonometric, logarithm and root operators. A real 2.7 floored
      // to 2 therefore still does not count as an integer.
      bool keepsInt = a.isInt;
      if (w == "abs") r = std::fabs(a.v);
      else if (w == "ceiling") r = std::ceil(a.v);
      else if (w == "cos") { r = std::cos(a.v * std::numbers::pi / 180); keepsInt = false; }
      else if (w == "cvi") { r = std::trunc(a.v); keepsInt = true; }
      else if (w == "cvr") { r = a.v; keepsInt = false; }
      else if (w == "floor") r = std::floor(a.v);
      else if (w == "ln") { if (a.v <= 0) return false; r = std::log(a.v); keepsInt = false; }
      else if (w == "log") { if (a.v <= 0) return false; r = std::log10(a.v); keepsInt = false; }
      else if (w == "neg") r = -a.v;
      else if (w == "round") r = std::floor(a.v + 0.5);
      else if (w == "sin") { r = std::sin(a.v * std::numbers::pi / 180); keepsInt = false; }
      else if (w == "sqrt") { if (a.v < 0) return false; r = std::sqrt(a.v); keepsInt = false; }
      else r = std::trunc(a.v);
      // Overflow and undefined results end the run here instead of spreading through later
      // operators.
      if (!std::isfinite(r)) return false;
      s.push_back(PsValue{r, false, keepsInt});
      return true;
    }
    // Numeric operators of two operands.
    if (w == "add" || w == "sub" || w == "mul" || w == "div" || w == "idiv" || w == "mod" ||
        w == "atan" || w == "exp") {
      if (!need(2) || s.back().isBool || s[s.size() - 2].isBool) return false;
      // The right operand is on top, so it comes off first: "7 2 sub" gives a = 7, b = 2 and the
      // result 5.
      PsValue b = pop();
      PsValue a = pop();
      double r = 0;
      // The result is an integer only if both operands are; div, atan and exp clear this even when
      // the value is whole. Since idiv truncates and mod follows fmod, -7 and 2 give -3 and -1.
      bool isInt = a.isInt && b.isInt;
      if (w == "add") r = a.v + b.v;
      else if (w == "sub") r = a.v - b.v;
      else if (w == "mul") r = a.v * b.v;
      else if (w == "div") { if (b.v == 0) return false; r = a.v / b.v; isInt = false; }
      else if (w == "idiv") { if (!isInt || b.v == 0) return false; r = std::trunc(a.v / b.v); }
      else if (w == "mod") { if (!isInt || b.v == 0) return false; r = std::fmod(a.v, b.v); }
      else if (w == "atan") {
        if (a.v == 0 && b.v == 0) return false;
        r = std::atan2(a.v, b.v) * 180 / std::numbers::pi;
        // atan2 yields -180 to 180 degrees, while the operator counts from 0 to 360: "-1 0 atan"
        // gives -90, which becomes 270.
        if (r < 0) r += 360;
        isInt = false;
      } else { r = std::pow(a.v, b.v); isInt = false; }
      if (!std::isfinite(r)) return false;
      s.push_back(PsValue{r, false, isInt});
      return true;
    }
    if (w == "eq" || w == "ne" || w == "ge" || w == "gt" || w == "le" || w == "lt") {
      if (!need(2)) return false;
      PsValue b = pop();
      PsValue a = pop();
      // A boolean never compares with a number, and two booleans allow only eq and ne.
      if (a.isBool != b.isBool) return false;
      if (a.isBool && w != "eq" && w != "ne") return false;
      bool r = w == "eq" ? a.v == b.v : w == "ne" ? a.v != b.v : w == "ge" ? a.v >= b.v
               : w == "gt" ? a.v > b.v : w == "le" ? a.v <= b.v : a.v < b.v;
      s.push_back(PsValue{r ? 1.0 : 0.0, true, false});
      return true;
    }
    if (w == "and" || w == "or" || w == "xor") {
      if (!need(2)) return false;
      PsValue b = pop();
      PsValue a = pop();
      if (a.isBool && b.isBool) {
        bool x = a.v != 0, y = b.v != 0;
        bool r = w == "and" ? (x && y) : w == "or" ? (x || y) : (x != y);
        s.push_back(PsValue{r ? 1.0 : 0.0, true, false});
        return true;
      }
      // With two integers the same words work bit by bit: 6 and 3 give 2 for and, 7 for or, 5 for
      // xor.
      if (!a.isInt || !b.isInt) return false;
      auto x = static_cast<int64_t>(a.v), y = static_cast<int64_t>(b.v);
      int64_t r = w == "and" ? (x & y) : w == "or" ? (x | y) : (x ^ y);
      s.push_back(integer(static_cast<double>(r)));
      return true;
    }
    if (w == "not") {
      if (!need(1)) return false;
      PsValue a = pop();
      if (a.isBool) {
        s.push_back(PsValue{a.v != 0 ? 0.0 : 1.0, true, false});
        return true;
      }
      if (!a.isInt) return false;
      // On integers not flips every bit, so 5 becomes -6.
      s.push_back(integer(static_cast<double>(~static_cast<int64_t>(a.v))));
      return true;
    }
    if (w == "bitshift") {
      if (!need(2)) return false;
      PsValue b = pop();
      PsValue a = pop();
      // Limiting the shift to 62 places keeps it below the 64-bit width, beyond which a C++ shift
      // is undefined.
      if (!a.isInt || !b.isInt || std::fabs(b.v) > 62) return false;
      auto x = static_cast<int64_t>(a.v);
      auto n = static_cast<int>(b.v);
      // Positive counts shift left and negative ones right: "1 3 bitshift" gives 8 and "8 -2
      // bitshift" gives 2. The left shift goes through an unsigned type so that negative operands
      // are handled by bit pattern.
      int64_t r = n >= 0 ? static_cast<int64_t>(static_cast<uint64_t>(x) << n) : (x >> -n);
      s.push_back(integer(static_cast<double>(r)));
      return true;
    }
    if (w == "true" || w == "false") {
      return push(s, PsValue{w == "true" ? 1.0 : 0.0, true, false});
    }
    if (w == "dup") {
      if (!need(1)) return false;
      return push(s, s.back());
    }
    if (w == "pop") {
      if (!need(1)) return false;
      s.pop_back();
      return true;
    }
    if (w == "exch") {
      if (!need(2)) return false;
      std::swap(s[s.size() - 1], s[s.size() - 2]);
      return true;
    }
    if (w == "copy") {
      if (!need(1) || !s.back().isInt) return false;
      // The count is popped before it is checked, so the limit is the number of entries beneath
      // it. With a b c on the stack, "2 copy" starts at position 1 and leaves a b c b c.
      double n = pop().v;
      if (n < 0 || n > static_cast<double>(s.size())) return false;
      size_t k = static_cast<size_t>(n);
      if (s.size() + k > static_cast<size_t>(kMaxPsStack)) return false;
      size_t first = s.size() - k;
      for (size_t i = 0; i < k; ++i) s.push_back(s[first + i]);
      return true;
    }
    if (w == "index") {
      if (!need(1) || !s.back().isInt) return false;
      double n = pop().v;
      if (n < 0 || n >= static_cast<double>(s.size())) return false;
      // Index 0 is the entry just below the popped count, so with a b c on the stack "1 index"
      // pushes b.
      return push(s, s[s.size() - 1 - static_cast<size_t>(n)]);
    }
    if (w == "roll") {
      if (!need(2) || !s.back().isInt || !s[s.size() - 2].isInt) return false;
      // The shift amount j lies above the entry count n, so it is popped first.
      double j = pop().v;
      double n = pop().v;
      if (n < 0 || n > static_cast<double>(s.size())) return false;
      auto k = static_cast<int64_t>(n);
      // An empty roll does nothing, and returning here also keeps the remainder below from
      // dividing by zero.
      if (k == 0) return true;
      // The shift is reduced to 0 up to k - 1, a negative one wrapping round. For a b c, "3 1
      // roll" gives c a b, and "3 -1 roll" becomes a shift of 2 and gives b c a.
      auto shift = static_cast<int64_t>(j) % k;
      if (shift < 0) shift += k;
      // Rolling by j moves the top j items down: a right rotation of the last n items.
      std::rotate(s.end() - k, s.end() - shift, s.end());
      return true;
    }
    return false;
  }

  const PsProgram& program_;
  int operations_ = 0;
};

// Maps x linearly from one interval to another without clamping. An interval of zero width returns
// ymin rather than dividing by zero.
double interpolate(double x, double xmin, double xmax, double ymin, double ymax) {
  if (xmax == xmin) return ymin;
  return ymin + (x - xmin) * (ymax - ymin) / (xmax - xmin);
}

// The sample of output `out` at grid position `index` (already flattened).
double sampleAt(const PdfFunction& f, size_t index, size_t out, size_t outputs) {
  // Samples are packed without padding, with all outputs of one grid point side by side. At 4 bits
  // and one output, grid point 1 starts at bit 4, the low half of the first byte.
  size_t bit = (index * outputs + out) * static_cast<size_t>(f.bitsPerSample);
  size_t bits = static_cast<size_t>(f.bitsPerSample);
  // A stream shorter than its grid requires reads as zero samples, so its length need not be
  // validated at load time.
  if ((bit + bits + 7) / 8 > f.samples.size()) return 0;
  uint64_t v = 0;
  if (bits % 8 == 0) {
    for (size_t b = 0; b < bits / 8; ++b) {
      v = (v << 8) | static_cast<unsigned char>(f.samples[bit / 8 + b]);
    }
  } else {
    // Widths that are not whole bytes are gathered one bit at a time, highest bit first, since a
    // sample may straddle bytes.
    for (size_t b = 0; b < bits; ++b) {
      size_t at = bit + b;
      int set = (static_cast<unsigned char>(f.samples[at / 8]) >> (7 - at % 8)) & 1;
      v = (v << 1) | static_cast<uint64_t>(set);
    }
  }
  // Scales the raw value to 0 through 1, so a 4-bit 15 becomes 1; the caller maps that onto the
  // decode interval.
  double maxValue = std::ldexp(1.0, f.bitsPerSample) - 1;
  return static_cast<double>(v) / maxValue;
}

// Expects inputs already clamped to the domain, one for each entry of size, and returns one value
// per range pair before the range clamp.
std::vector<double> evaluateSampled(const PdfFunction& f, std::span<const double> in) {
  size_t m = f.size.size();
  size_t outputs = f.range.size() / 2;
  // Position of each input on the sample grid.
  std::vector<double> e(m);
  for (size_t i = 0; i < m; ++i) {
    double lo = f.encode.size() >= 2 * m ? f.encode[2 * i] : 0;
    double hi = f.encode.size() >= 2 * m ? f.encode[2 * i + 1] : f.size[i] - 1;
    double x = interpolate(in[i], f.domain[2 * i], f.domain[2 * i + 1], lo, hi);
    // Clamping keeps every position on the grid. With size 5, domain 0 to 1 and no encode, input
    // 0.3 lands at 1.2, so samples 1 and 2 get weights 0.8 and 0.2.
    e[i] = std::clamp(x, 0.0, static_cast<double>(f.size[i] - 1));
  }
  // Multilinear interpolation between the 2^m neighbours; for many inputs the nearest
  // sample (the grid is usually fine enough for a colour verdict).
  std::vector<double> result(outputs, 0);
  bool linear = m <= 4;
  // Each bit of the corner number picks the lower or upper neighbour along one input, so four
  // inputs already cost 16 corners. Beyond that, one pass with weight 1 reads the nearest sample.
  size_t corners = linear ? (size_t{1} << m) : 1;
  for (size_t corner = 0; corner < corners; ++corner) {
    double weight = 1;
    size_t index = 0;
    size_t stride = 1;
    for (size_t i = 0; i < m; ++i) {
      double base = std::floor(e[i]);
      double frac = e[i] - base;
      size_t pos = static_cast<size_t>(base);
      if (!linear) {
        pos = static_cast<size_t>(std::lround(e[i]));
      } else if (corner & (size_t{1} << i)) {
        // At the last grid point there is no upper neighbour, so the position stays put; the
        // fraction is 0 there and the corner is skipped below.
        if (pos + 1 < static_cast<size_t>(f.size[i])) ++pos;
        weight *= frac;
      } else {
        weight *= 1 - frac;
      }
      // The first input varies fastest in the sample data, so its stride is 1 and each later
      // stride is multiplied by the sizes before it.
      index += pos * stride;
      stride *= static_cast<size_t>(f.size[i]);
    }
    if (weight == 0) continue;
    for (size_t o = 0; o < outputs; ++o) result[o] += weight * sampleAt(f, index, o, outputs);
  }
  for (size_t o = 0; o < outputs; ++o) {
    double lo = f.decode.size() >= 2 * outputs ? f.decode[2 * o] : f.range[2 * o];
    double hi = f.decode.size() >= 2 * outputs ? f.decode[2 * o + 1] : f.range[2 * o + 1];
    // Decoding after the weighted sum is enough because the mapping is linear and the weights add
    // up to 1.
    result[o] = lo + result[o] * (hi - lo);
  }
  return result;
}

// Recursive reader behind ReadFunction. The depth limit ends the descent when nested functions
// refer back to themselves, and a failure in any part fails the whole function.
FunctionPtr readFunction(QPDFObjectHandle obj, int depth) {
  if (depth > 8) return nullptr;
  if (obj.isArray()) {
    auto f = std::make_shared<PdfFunction>();
    f->type = -1;
    for (QPDFObjectHandle item : obj.getArrayAsVector()) {
      FunctionPtr part = readFunction(item, depth + 1);
      if (!part) return nullptr;
      f->parts.push_back(std::move(part));
    }
    if (f->parts.empty()) return nullptr;
    // An array takes the domain of its first part as its own; Evaluate still clamps the inputs
    // against each part's own domain.
    f->domain = f->parts[0]->domain;
    return f;
  }
  QPDFObjectHandle dict = obj.isStream() ? obj.getDict() : obj;
  if (!dict.isDictionary()) return nullptr;
  QPDFObjectHandle typeObj = dict.getKey("/FunctionType");
  if (!typeObj.isInteger()) return nullptr;
  auto f = std::make_shared<PdfFunction>();
  f->type = typeObj.getIntValueAsInt();
  f->domain = numbers(dict.getKey("/Domain"));
  f->range = numbers(dict.getKey("/Range"));
  if (f->domain.empty() || f->domain.size() % 2 != 0) return nullptr;
  // A range of odd length is treated as absent, which the sampled and calculator types then reject
  // because their output count comes from it.
  if (f->range.size() % 2 != 0) f->range.clear();
  switch (f->type) {
    case 0: {
      if (!obj.isStream() || f->range.empty()) return nullptr;
      for (double v : numbers(dict.getKey("/Size"))) {
        if (v < 1 || v > 1e6) return nullptr;
        f->size.push_back(static_cast<int>(v));
      }
      // evaluateSampled walks size and domain in step, so there must be exactly one grid dimension
      // per input.
      if (f->size.size() * 2 != f->domain.size()) return nullptr;
      QPDFObjectHandle bps = dict.getKey("/BitsPerSample");
      if (!bps.isInteger()) return nullptr;
      f->bitsPerSample = bps.getIntValueAsInt();
      if (f->bitsPerSample < 1 || f->bitsPerSample > 32) return nullptr;
      f->encode = numbers(dict.getKey("/Encode"));
      f->decode = numbers(dict.getKey("/Decode"));
      std::shared_ptr<Buffer> data = obj.getStreamData(qpdf_dl_generalized);
      f->samples.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      return f;
    }
    case 2: {
      std::vector<double> c0 = numbers(dict.getKey("/C0"));
      std::vector<double> c1 = numbers(dict.getKey("/C1"));
      if (!c0.empty()) f->c0 = c0;
      if (!c1.empty()) f->c1 = c1;
      // Missing arrays keep the one-output defaults 0 and 1, so giving three components in only
      // one of C0 and C1 fails here.
      if (f->c0.size() != f->c1.size()) return nullptr;
      QPDFObjectHandle n = dict.getKey("/N");
      if (!n.isNumber()) return nullptr;
      f->exponent = n.getNumericValue();
      return f;
    }
    case 3: {
      QPDFObjectHandle fns = dict.getKey("/Functions");
      if (!fns.isArray() || fns.getArrayNItems() == 0) return nullptr;
      for (QPDFObjectHandle item : fns.getArrayAsVector()) {
        FunctionPtr part = readFunction(item, depth + 1);
        if (!part) return nullptr;
        f->parts.push_back(std::move(part));
      }
      f->bounds = numbers(dict.getKey("/Bounds"));
      f->encode = numbers(dict.getKey("/Encode"));
      // These two counts let Evaluate index bounds, parts and encode pairs by the same k.
      if (f->bounds.size() + 1 != f->parts.size()) return nullptr;
      if (f->encode.size() != 2 * f->parts.size()) return nullptr;
      return f;
    }
    case 4: {
      if (!obj.isStream() || f->range.empty()) return nullptr;
      std::shared_ptr<Buffer> data = obj.getStreamData(qpdf_dl_generalized);
      std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      return ReadPostScriptFunction(text, f->domain, f->range);
    }
    default:
      return nullptr;
  }
}

}  // namespace

FunctionPtr ReadFunction(QPDFObjectHandle obj) { return readFunction(obj, 0); }

FunctionPtr ReadPostScriptFunction(const std::string& text, std::vector<double> domain,
                                   std::vector<double> range) {
  // Checked here because callers can supply text and intervals directly, without going through
  // ReadFunction.
  if (domain.empty() || domain.size() % 2 != 0 || range.empty() || range.size() % 2 != 0) {
    return nullptr;
  }
  auto f = std::make_shared<PdfFunction>();
  f->type = 4;
  f->domain = std::move(domain);
  f->range = std::move(range);
  if (!PsReader(text).read(f->program)) return nullptr;
  return f;
}

std::vector<double> DomainOf(const PdfFunction& f) { return f.domain; }

// The input may hold more values than the function takes; extras are ignored and too few give an
// empty result.
std::vector<double> Evaluate(const PdfFunction& f, std::span<const double> in) {
  if (f.type == -1) {
    std::vector<double> out;
    for (const FunctionPtr& part : f.parts) {
      std::vector<double> one = Evaluate(*part, in);
      if (one.empty()) return {};
      // Each part contributes just its first output, so the result has one value per part, in
      // array order.
      out.push_back(one[0]);
    }
    return out;
  }
  size_t m = f.domain.size() / 2;
  if (in.size() < m) return {};
  std::vector<double> x(m);
  for (size_t i = 0; i < m; ++i) {
    // NaN and infinite inputs are replaced by the first domain value before clamping, since NaN
    // would pass through std::clamp unchanged.
    double v = std::isfinite(in[i]) ? in[i] : f.domain[2 * i];
    // std::clamp requires its low limit not to exceed the high one, so the pair is ordered first
    // in case the domain is written backwards.
    x[i] = std::clamp(v, std::min(f.domain[2 * i], f.domain[2 * i + 1]),
                      std::max(f.domain[2 * i], f.domain[2 * i + 1]));
  }
  std::vector<double> out;
  switch (f.type) {
    case 0:
      out = evaluateSampled(f, x);
      break;
    case 2: {
      double p = std::pow(x[0], f.exponent);
      // Zero raised to a negative power is infinite, and a negative base with a fractional
      // exponent is NaN; both fall back to the C0 values.
      if (!std::isfinite(p)) p = 0;
      for (size_t j = 0; j < f.c0.size(); ++j) out.push_back(f.c0[j] + p * (f.c1[j] - f.c0[j]));
      break;
    }
    case 3: {
      size_t k = 0;
      while (k < f.bounds.size() && x[0] >= f.bounds[k]) ++k;
      // An input equal to a bound belongs to the part above it. With domain 0 to 1, bound 0.5 and
      // second encode pair 1 to 0, input 0.75 selects k = 1, the interval 0.5 to 1, and passes 0.5
      // on.
      double lo = k == 0 ? f.domain[0] : f.bounds[k - 1];
      double hi = k == f.bounds.size() ? f.domain[1] : f.bounds[k];
      double t = interpolate(x[0], lo, hi, f.encode[2 * k], f.encode[2 * k + 1]);
      out = Evaluate(*f.parts[k], std::span<const double>(&t, 1));
      break;
    }
    case 4: {
      std::vector<PsValue> stack;
      // Inputs enter as reals even when whole, so a program must apply cvi before using one with
      // idiv, mod or a bitwise operator.
      for (double v : x) stack.push_back(PsValue{v, false, false});
      if (!PsMachine(f.program).run(stack)) return {};
      size_t outputs = f.range.size() / 2;
      if (stack.size() < outputs) return {};
      // Results are the topmost entries in stack order, the last output on top; anything left
      // beneath them is ignored.
      for (size_t j = stack.size() - outputs; j < stack.size(); ++j) {
        if (stack[j].isBool) return {};
        out.push_back(stack[j].v);
      }
      break;
    }
    default:
      return {};
  }
  if (!f.range.empty()) {
    for (size_t j = 0; j < out.size() && 2 * j + 1 < f.range.size(); ++j) {
      out[j] = std::clamp(out[j], f.range[2 * j], f.range[2 * j + 1]);
    }
  }
  return out;
}

}  // namespace pdf
