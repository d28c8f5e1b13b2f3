#include "config/config.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/file.h"
#include "base/fs.h"
#include "base/text.h"

namespace config {

// Decoding the settings file
//
// The file is edited by hand, so the decoder is lenient where that helps and strict where
// a silent mistake would cost money:
//   - a key fills the field with exactly that name, else the first field whose name
//     equals it ignoring case (simple Unicode case folding); other keys are ignored;
//   - members are taken in file order, so a later duplicate overwrites an earlier one; a
//     repeated "formats" array decodes into the formats already read, element by element;
//   - null leaves a field as it is (a null format is a zero format); "formats": null
//     removes the formats;
//   - a value of the wrong JSON type is an error, and so is a "perwidth" that is not an
//     integer within 64 bits (2.0 included); the first such error in file order is
//     reported, but only once the whole file is known to be valid JSON, since a syntax
//     error anywhere is the more useful message;
//   - invalid UTF-8 and unpaired surrogate escapes inside strings become U+FFFD instead
//     of failing the whole file (a name saved in a legacy code page still loads);
//   - a byte-order mark, anything but white space after the value and a number beyond
//     the range of a double (1e400) are errors.
//
// nlohmann's SAX interface delivers the members in file order with duplicates intact;
// a small stack of frames knows where in the record each value belongs, and values
// the record does not hold are skipped without being stored.

namespace {

/// A field of Config or Format that a key can fill.
using FieldRef = std::variant<double*, std::string*, bool*, int64_t*, std::vector<Format>*>;

struct FieldName {
  std::string_view key;
  std::size_t index;  ///< position in the record's field list
};

constexpr FieldName kConfigKeys[] = {
    {"inAcc", 0},          {"useSizeBox", 1},     {"smallFmtH", 2},      {"smallFmtW", 3},
    {"smallFmtName", 4},   {"addRollSize", 5},    {"defaultCommand", 6}, {"defaultOptions", 7},
    {"cpricebase", 8},     {"bwpricebase", 9},    {"formats", 10},       {"detectColor", 11},
    {"colorTolerance", 12}, {"skipUnreadable", 13},
};

constexpr FieldName kFormatKeys[] = {
    {"h", 0},      {"w", 1},     {"name", 2},   {"cprice", 3},
    {"bwprice", 4}, {"roll", 5}, {"onroll", 6}, {"perwidth", 7},
};

FieldRef configField(Config& c, std::size_t index) {
  switch (index) {
    case 0: return &c.InAcc;
    case 1: return &c.UseSizeBox;
    case 2: return &c.SmallFmtH;
    case 3: return &c.SmallFmtW;
    case 4: return &c.SmallFmtName;
    case 5: return &c.AddRollSize;
    case 6: return &c.DefaultCommand;
    case 7: return &c.DefaultOptions;
    case 8: return &c.CPriceBase;
    case 9: return &c.BWPriceBase;
    case 11: return &c.DetectColor;
    case 12: return &c.ColorTolerance;
    case 13: return &c.SkipUnreadable;
    default: return &c.Formats;
  }
}

FieldRef formatField(Format& f, std::size_t index) {
  switch (index) {
    case 0: return &f.H;
    case 1: return &f.W;
    case 2: return &f.Name;
    case 3: return &f.CPrice;
    case 4: return &f.BWPrice;
    case 5: return &f.Roll;
    case 6: return &f.OnRoll;
    default: return &f.PerWidth;
  }
}

/// The field a key names: an exact match first, then the first match ignoring case.
template <std::size_t N>
std::optional<FieldName> findField(const FieldName (&fields)[N], std::string_view key) {
  for (const FieldName& f : fields) {
    if (f.key == key) return f;
  }
  for (const FieldName& f : fields) {
    if (base::EqualFold(f.key, key)) return f;
  }
  return std::nullopt;
}

std::string typeName(const FieldRef& field) {
  switch (field.index()) {
    case 0: return "number";
    case 1: return "string";
    case 2: return "boolean";
    case 3: return "integer";
    default: return "array";
  }
}

std::string numberText(auto v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

/// `s` with each invalid UTF-8 byte replaced by U+FFFD, so a message prints cleanly.
std::string validUtf8(std::string_view s) {
  std::string out;
  while (!s.empty()) {
    const base::DecodedRune d = base::DecodeRune(s);
    if (d.valid) {
      out.append(s.substr(0, d.size));
    } else {
      base::AppendRune(out, 0xFFFD);
    }
    s.remove_prefix(d.size);
  }
  return out;
}

/// The file's text made acceptable to nlohmann where the settings decoder is lenient:
/// inside strings, invalid UTF-8 bytes and unpaired surrogate escapes become U+FFFD.
/// `grown_at` lists the offsets in the new text where a byte grew to three, so that error
/// positions can be given in the file's own bytes.
struct Prepared {
  std::string text;
  std::vector<std::size_t> grown_at;
};

std::optional<unsigned> hex4(std::string_view s, std::size_t at) {
  if (at + 4 > s.size()) return std::nullopt;
  unsigned v = 0;
  auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + 4, v, 16);
  if (ec != std::errc() || end != s.data() + at + 4) return std::nullopt;
  return v;
}

Prepared prepare(std::string_view in) {
  Prepared out;
  out.text.reserve(in.size());
  bool in_string = false;
  std::size_t i = 0;
  while (i < in.size()) {
    const char c = in[i];
    if (!in_string) {
      in_string = c == '"';
      out.text += c;
      ++i;
    } else if (c == '"') {
      in_string = false;
      out.text += c;
      ++i;
    } else if (c == '\\') {
      std::optional<unsigned> unit;
      if (i + 1 < in.size() && in[i + 1] == 'u' && (unit = hex4(in, i + 2))) {
        if (*unit >= 0xD800 && *unit <= 0xDBFF && i + 7 < in.size() && in[i + 6] == '\\' &&
            in[i + 7] == 'u') {
          const std::optional<unsigned> low = hex4(in, i + 8);
          if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
            out.text.append(in.substr(i, 12));
            i += 12;
            continue;
          }
        }
        out.text.append(*unit >= 0xD800 && *unit <= 0xDFFF ? "\\ufffd" : in.substr(i, 6));
        i += 6;
      } else {
        // Any other escape is copied as it is; nlohmann judges it.
        out.text.append(in.substr(i, 2));
        i += 2;
      }
    } else if (static_cast<unsigned char>(c) < 0x80) {
      out.text += c;
      ++i;
    } else {
      const base::DecodedRune d = base::DecodeRune(in.substr(i));
      if (d.valid) {
        out.text.append(in.substr(i, d.size));
      } else {
        out.grown_at.push_back(out.text.size());
        base::AppendRune(out.text, 0xFFFD);
      }
      i += d.size;
    }
  }
  return out;
}

/// "line L, column C" (both from 1) of the byte at `offset` in `text`; an offset at the
/// end names the place just after the last character.
std::string positionText(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return "line " + numberText(line) + ", column " + numberText(offset - line_start + 1);
}

/// One JSON value as the SAX interface delivers it; containers arrive as events.
using Scalar = std::variant<std::nullptr_t, bool, int64_t, uint64_t, std::pair<double, std::string>,
                            std::string>;

std::string kindName(const Scalar& v) {
  switch (v.index()) {
    case 0: return "null";
    case 1: return "boolean";
    case 2:
    case 3:
    case 4: return "number";
    default: return "string";
  }
}

/// Where the decoder stands: what the next value fills.
struct Frame {
  enum class Kind { kConfig, kFormats, kFormat, kSkip } kind;
  std::optional<FieldRef> field;  ///< kConfig, kFormat: the field the last key named
  std::string path;               ///< kConfig, kFormat: the last key's field path, for messages
  std::size_t index = 0;          ///< kFormats: the next element; kFormat: its own index;
                                  ///< kSkip: how many skipped containers are open
};

/// The formats as a growable slice: an array decodes into the elements that an earlier
/// "formats" left in `backing` (kept when a shorter array cut `length` down), and only an
/// empty array or null starts afresh. The first `length` elements are the formats.
struct FormatSlots {
  std::vector<Format> backing;
  std::size_t length = 0;
};

class Decoder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit Decoder(std::string_view original, const Prepared& prepared)
      : original_(original), prepared_(prepared) {}

  /// The record, or the first error: a syntax error wins over a type error.
  base::Result<Config> Finish(bool parsed) {
    if (!parsed) return base::Fail(syntax_error_);
    if (!type_error_.empty()) return base::Fail(type_error_);
    config_.Formats.assign(slots_.backing.begin(),
                           slots_.backing.begin() + static_cast<std::ptrdiff_t>(slots_.length));
    return std::move(config_);
  }

  bool null() override { return scalar(nullptr); }
  bool boolean(bool v) override { return scalar(v); }
  bool number_integer(number_integer_t v) override { return scalar(int64_t{v}); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(uint64_t{v}); }
  bool number_float(number_float_t v, const string_t& raw) override {
    return scalar(std::pair<double, std::string>(v, raw));
  }
  bool string(string_t& v) override { return scalar(std::move(v)); }
  bool binary(binary_t&) override { return true; }

  bool key(string_t& k) override {
    Frame& top = frames_.back();
    if (top.kind == Frame::Kind::kConfig) {
      const auto f = findField(kConfigKeys, k);
      top.field = f ? std::optional(configField(config_, f->index)) : std::nullopt;
      if (f) top.path = std::string(f->key);
    } else if (top.kind == Frame::Kind::kFormat) {
      const auto f = findField(kFormatKeys, k);
      top.field = f ? std::optional(formatField(slots_.backing[top.index], f->index)) : std::nullopt;
      if (f) top.path = "formats[" + numberText(top.index) + "]." + std::string(f->key);
    }
    return true;
  }

  bool start_object(std::size_t) override {
    if (frames_.empty()) {
      frames_.push_back({Frame::Kind::kConfig, std::nullopt, {}, 0});
      return true;
    }
    Frame& top = frames_.back();
    if (top.kind == Frame::Kind::kFormats) {
      const std::size_t i = nextFormat(top);
      frames_.push_back({Frame::Kind::kFormat, std::nullopt, {}, i});
      return true;
    }
    if (hasField(top)) fieldTypeError("object", *top.field, top.path);
    skip();
    return true;
  }

  bool start_array(std::size_t) override {
    if (frames_.empty()) {
      typeError("array", "settings", "object");
      skip();
      return true;
    }
    Frame& top = frames_.back();
    if (top.kind == Frame::Kind::kFormats) {
      const std::size_t i = nextFormat(top);
      typeError("array", "field formats[" + numberText(i) + "]", "object");
      skip();
      return true;
    }
    if (hasField(top) && std::holds_alternative<std::vector<Format>*>(*top.field)) {
      frames_.push_back({Frame::Kind::kFormats, std::nullopt, {}, 0});
      return true;
    }
    if (hasField(top)) fieldTypeError("array", *top.field, top.path);
    skip();
    return true;
  }

  bool end_object() override { return end(); }
  bool end_array() override { return end(); }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // nlohmann's text reads "[json.exception.parse_error.101] parse error at line 1,
    // column 4: syntax error ..."; its position counts the prepared text, so the place is
    // worked out again in the file's own bytes.
    std::string detail = ex.what();
    if (auto p = detail.find("] "); p != std::string::npos) detail.erase(0, p + 2);
    if (detail.starts_with("parse error")) {
      if (auto p = detail.find(": "); p != std::string::npos) detail.erase(0, p + 2);
    }
    std::size_t grown = 0;
    for (std::size_t at : prepared_.grown_at) {
      if (at < position) grown += 2;
    }
    // `position` counts the bytes read, the offending one (or the end) included.
    const std::size_t offending = position > grown + 1 ? position - grown - 1 : 0;
    syntax_error_ =
        "invalid JSON at " + positionText(original_, offending) + ": " + validUtf8(detail);
    return false;
  }

 private:
  bool hasField(const Frame& f) const {
    return (f.kind == Frame::Kind::kConfig || f.kind == Frame::Kind::kFormat) && f.field;
  }

  /// Moves to the next element of the formats array, growing it as needed.
  std::size_t nextFormat(Frame& formats) {
    const std::size_t i = formats.index++;
    if (i >= slots_.length) {
      if (i >= slots_.backing.size()) slots_.backing.emplace_back();
      slots_.length = i + 1;
    }
    return i;
  }

  void skip() {
    if (!frames_.empty() && frames_.back().kind == Frame::Kind::kSkip) {
      ++frames_.back().index;
    } else {
      frames_.push_back({Frame::Kind::kSkip, std::nullopt, {}, 1});
    }
  }

  bool end() {
    Frame& top = frames_.back();
    if (top.kind == Frame::Kind::kSkip) {
      if (--top.index == 0) frames_.pop_back();
      return true;
    }
    if (top.kind == Frame::Kind::kFormats) {
      if (top.index < slots_.length) slots_.length = top.index;
      if (top.index == 0) slots_.backing.clear();  // an empty array starts afresh
    }
    frames_.pop_back();
    return true;
  }

  bool scalar(Scalar v) {
    if (frames_.empty()) {
      if (v.index() != 0) typeError(kindName(v), "settings", "object");
      return true;
    }
    Frame& top = frames_.back();
    if (top.kind == Frame::Kind::kFormats) {
      const std::size_t i = nextFormat(top);
      if (v.index() != 0) typeError(kindName(v), "field formats[" + numberText(i) + "]", "object");
      return true;
    }
    if (hasField(top)) store(*top.field, top.path, std::move(v));
    return true;
  }

  /// Puts a scalar into a field, or notes the type error.
  void store(const FieldRef& field, const std::string& path, Scalar v) {
    if (std::holds_alternative<std::nullptr_t>(v)) {
      // null removes the formats and leaves any other field as it is.
      if (std::holds_alternative<std::vector<Format>*>(field)) slots_ = {};
      return;
    }
    const auto* i = std::get_if<int64_t>(&v);
    const auto* u = std::get_if<uint64_t>(&v);
    const auto* f = std::get_if<std::pair<double, std::string>>(&v);
    if (auto* d = std::get_if<double*>(&field); d && (i || u || f)) {
      **d = i ? static_cast<double>(*i) : u ? static_cast<double>(*u) : f->first;
      return;
    }
    if (auto* n = std::get_if<int64_t*>(&field); n && (i || u || f)) {
      if (i) {
        **n = *i;
      } else if (u && *u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        **n = static_cast<int64_t>(*u);
      } else {
        fieldTypeError("number " + (u ? numberText(*u) : f->second), field, path);
      }
      return;
    }
    if (auto* s = std::get_if<std::string*>(&field)) {
      if (auto* text = std::get_if<std::string>(&v)) {
        **s = std::move(*text);
        return;
      }
    }
    if (auto* b = std::get_if<bool*>(&field)) {
      if (auto* value = std::get_if<bool>(&v)) {
        **b = *value;
        return;
      }
    }
    fieldTypeError(kindName(v), field, path);
  }

  void fieldTypeError(const std::string& kind, const FieldRef& field, const std::string& path) {
    typeError(kind, "field " + path, typeName(field));
  }

  /// Keeps the first type error in file order.
  void typeError(const std::string& kind, const std::string& target, const std::string& type) {
    if (type_error_.empty()) {
      type_error_ = "cannot unmarshal " + kind + " into " + target + " of type " + type;
    }
  }

  std::string_view original_;
  const Prepared& prepared_;
  Config config_;
  FormatSlots slots_;
  std::vector<Frame> frames_;
  std::string type_error_;
  std::string syntax_error_;
};

/// Decodes the settings text into a zeroed record; the message says what is wrong.
base::Result<Config> decode(std::string_view text) {
  // nlohmann would skip a byte-order mark silently; the file must not have one.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return base::Fail("invalid JSON at line 1, column 1: the file starts with a UTF-8 byte-order mark");
  }
  // A file saved in a legacy code page ("ANSI" in Notepad) would otherwise load with its
  // letters replaced and go wrong only later, in a report.
  for (std::size_t at = 0; at < text.size();) {
    const base::DecodedRune r = base::DecodeRune(text.substr(at));
    if (!r.valid) {
      return base::Fail("invalid UTF-8 at byte offset " + std::to_string(at) + " (" +
                        positionText(text, at) + "): the settings file must be saved as UTF-8");
    }
    at += r.size;
  }
  const Prepared prepared = prepare(text);
  Decoder decoder(text, prepared);
  const bool parsed = nlohmann::json::sax_parse(prepared.text.begin(), prepared.text.end(), &decoder,
                                                nlohmann::json::input_format_t::json,
                                                /*strict=*/true, /*ignore_comments=*/false);
  // nlohmann takes a NUL byte for the end of the input; anywhere outside a string (inside
  // one it is an error already) it is a character that JSON does not allow.
  if (const std::size_t nul = text.find('\0'); parsed && nul != std::string_view::npos) {
    return base::Fail("invalid JSON at " + positionText(text, nul) + ": unexpected NUL byte");
  }
  return decoder.Finish(parsed);
}

/// The whole content of the file at `path`; the error text is the system's message, or
/// says the file is no regular file (a device would never end, a pipe might never come)
/// or is larger than any settings file.
base::Result<std::string> readAll(const std::string& path) {
  // A folder keeps the system's own words for it ("is a directory").
  auto st = base::Stat(path);
  auto file = st && st->type == base::FileType::kDirectory ? base::OpenFile(path, "rb")
                                                           : base::OpenRegularFile(path);
  if (!file) return std::unexpected(file.error());
  const auto tooLarge = [] {
    return base::Fail("larger than " + std::to_string(kMaxSettingsBytes >> 20) +
                      " MB, too large for a settings file");
  };
  if (st && st->size > static_cast<std::int64_t>(kMaxSettingsBytes)) return tooLarge();
  std::string content;
  char buf[1 << 16];
  for (;;) {
    errno = 0;
    const std::size_t n = std::fread(buf, 1, sizeof buf, file->get());
    content.append(buf, n);
    // The file may have grown since its size was asked.
    if (content.size() > kMaxSettingsBytes) return tooLarge();
    if (n < sizeof buf) {
      // Reading a folder fails here (EISDIR) on systems where opening it succeeds.
      if (std::ferror(file->get())) return std::unexpected(base::SystemError(errno != 0 ? errno : EIO));
      break;
    }
  }
  return content;
}

}  // namespace

base::Result<Config> Load(const std::string& path) {
  auto content = readAll(path);
  if (!content) return base::Fail("read config " + base::Quote(path), content.error());
  auto decoded = decode(*content);
  if (!decoded) return base::Fail("parse config " + base::Quote(path), decoded.error());
  Config config = std::move(*decoded);

  if (config.InAcc <= 0) config.InAcc = 6;
  if (config.UseSizeBox.empty()) config.UseSizeBox = "Crop";
  if (!(config.ColorTolerance > 0)) config.ColorTolerance = 0.05;
  config.DefaultCommand = normalizeDefaultCommand(config.DefaultCommand);
  config.DefaultOptions = std::string(base::TrimSpace(config.DefaultOptions));
  return config;
}

std::vector<std::string_view> ConfigKeys() {
  std::vector<std::string_view> keys;
  for (const FieldName& f : kConfigKeys) keys.push_back(f.key);
  return keys;
}

std::vector<std::string_view> FormatKeys() {
  std::vector<std::string_view> keys;
  for (const FieldName& f : kFormatKeys) keys.push_back(f.key);
  return keys;
}

std::string normalizeDefaultCommand(std::string_view s) {
  const std::string lower = base::ToLower(s);
  const std::string_view v = base::TrimSpace(lower);
  if (v == "report" || v == "r") return "report";
  if (v == "split-ranges" || v == "sr") return "split-ranges";
  if (v == "split-formats" || v == "sf") return "split-formats";
  return "join";
}

}  // namespace config
