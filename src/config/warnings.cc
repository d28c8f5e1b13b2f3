/*
 * Scans the settings text as a stream of JSON events and turns what it finds into warning lines.
 * Warnings feeds the parser's events to a Scanner: a key event picks the slot that the next scalar
 * fills, and the slots live in one Members for the top level and a fresh one for each format
 * object. A format is judged when its object closes, the top-level values when Finish runs after
 * the parse. If the parse failed or the root is no object, Finish discards whatever was gathered.
 */
#include "config/warnings.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/file.h"
#include "base/text.h"
#include "config/config.h"

namespace config {
namespace {

using json = nlohmann::json;

std::string numberText(double v) {
  char buf[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same double, so
  // -1.5 prints as "-1.5" and -2 as "-2", with no padding zeros.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

/// Levenshtein distance of the lower-case forms, counted in characters.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // Decoding first makes an accented letter count as one edit, however many bytes it takes in
  // UTF-8.
  auto runes = [](std::string_view s) {
    std::u32string out;
    const std::string lower = base::ToLower(s);
    for (std::string_view rest = lower; !rest.empty();) {
      const base::DecodedRune r = base::DecodeRune(rest);
      out.push_back(r.rune);
      rest.remove_prefix(r.size);
    }
    return out;
  };
  const std::u32string x = runes(a), y = runes(b);
  // One row is enough: after round i, row[j] is the distance from the first i characters of x to
  // the first j of y. It starts as 0, 1, 2 and so on, the insertions needed from an empty x.
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    // Keeps the previous round's row[j - 1], which the inner loop overwrites before the
    // substitution case needs it.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t up = row[j];
      // The three choices are a deletion, an insertion, and a substitution that is free when the
      // characters match. Swapped neighbours cost two: "cpirce" to "cprice" is 2.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[y.size()];
}

std::string unknownKey(const std::string& key, const std::vector<std::string_view>& known) {
  std::string text = "unknown key " + base::Quote(key) + " is ignored";
  const std::string nearest = NearestKey(key, known);
  if (!nearest.empty()) text += ", did you mean " + base::Quote(nearest) + "?";
  return text;
}

/// A value of the file as the warnings look at it: a number, a text, or something else.
struct Seen {
  // Both stay empty for null, a boolean, an object or an array, so such a value passes for neither
  // a number nor a text.
  std::optional<double> number;
  std::optional<std::string> text;
  bool exact = false;  ///< its key matched exactly (Load prefers that to a match ignoring case)
};

/// The values of `keys` in one object, as Load would take them: an exact key wins over one
/// that matches ignoring case, and of equal ones the last.
class Members {
 public:
  // keys_ is declared before seen_ and so is initialised first; seen_ takes its size from the
  // member, since the parameter has been moved from by then.
  explicit Members(std::vector<std::string_view> keys) : keys_(std::move(keys)), seen_(keys_.size()) {}

  /// The slot the member `key` fills, or null when it is none of the keys.
  Seen* slot(std::string_view key) {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      const bool exact = keys_[i] == key;
      if (!exact && !base::EqualFold(keys_[i], key)) continue;
      // The spare slot swallows the value, so an earlier exact key keeps its own, and the non-null
      // result keeps this key from being reported as unknown.
      if (seen_[i] && seen_[i]->exact && !exact) return &ignored_;
      // Starts empty so that nothing of an earlier duplicate survives: after "h": 297, "h": null
      // the side has no number.
      seen_[i] = Seen{};
      seen_[i]->exact = exact;
      // The pointer stays valid while this Members lives, because seen_ is never resized after
      // construction.
      return &*seen_[i];
    }
    return nullptr;
  }
  const Seen* get(std::string_view key) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == key) return seen_[i] ? &*seen_[i] : nullptr;
    }
    return nullptr;
  }
  std::optional<double> number(std::string_view key) const {
    const Seen* s = get(key);
    return s != nullptr ? s->number : std::nullopt;
  }

 private:
  std::vector<std::string_view> keys_;
  std::vector<std::optional<Seen>> seen_;
  Seen ignored_;
};

// `index` counts from 0 and is shown from 1. Unknown keys come first, then the sides, then the
// prices.
void formatWarnings(const Members& format, const std::vector<std::string>& unknownKeys,
                    std::size_t index, std::vector<Warning>& out) {
  std::string name = "format " + std::to_string(index + 1);
  if (const Seen* n = format.get("name"); n != nullptr && n->text) name += " " + base::Quote(*n->text);
  const std::vector<std::string_view> known = FormatKeys();
  for (const std::string& key : unknownKeys) out.push_back({name + ": " + unknownKey(key, known)});
  for (std::string_view side : {"h", "w"}) {
    std::optional<double> v = format.number(side);
    // A side whose value is not a number ends up here too, as its slot holds none.
    if (!v) {
      out.push_back({name + ": side \"" + std::string(side) + "\" is missing: no page matches it"});
    } else if (*v <= 0) {
      out.push_back({name + ": side \"" + std::string(side) + "\" is " + numberText(*v) +
                     ": no page matches it"});
    }
  }
  for (std::string_view price : {"cprice", "bwprice"}) {
    std::optional<double> v = format.number(price);
    // An absent price or one of 0 is left alone; the test is for values below 0.
    if (v && *v < 0) {
      const std::string base = price == "cprice" ? "cpricebase" : "bwpricebase";
      out.push_back({name + ": negative " + std::string(price) + " " + numberText(*v) +
                     " counts as 0: the price is computed from " + base});
    }
  }
}

/// Reads the settings as a stream of events, keeping only what the warnings look at: a
/// settings file may be large (a hundred megabytes of formats or of nesting), and none of
/// it is held as a tree.
class Scanner : public nlohmann::json_sax<json> {
 public:
  Scanner() : root_(ConfigKeys()) {}

  bool null() override { return value({}); }
  bool boolean(bool) override { return value({}); }
  // Large integers may lose digits as a double, but the sign survives, and the checks compare with
  // 0.
  bool number_integer(number_integer_t v) override { return value({static_cast<double>(v), {}, false}); }
  bool number_unsigned(number_unsigned_t v) override { return value({static_cast<double>(v), {}, false}); }
  bool number_float(number_float_t v, const string_t&) override { return value({v, {}, false}); }
  bool string(string_t& v) override { return value({std::nullopt, v, false}); }
  bool binary(binary_t&) override { return value({}); }

  // Depth 1 is the root object, 2 the formats array, 3 a format object in it. Keys at other places
  // clear the target, so their values are dropped and they are not reported.
  bool key(string_t& k) override {
    if (depth_ == 1) {
      current_ = root_.slot(k);
      // Stays set until the next top-level key, so that start_array can tell whether the array
      // opening at depth 2 is the formats list.
      inFormatsKey_ = base::EqualFold(k, "formats");
      if (current_ == nullptr) unknownTop_.push_back(k);
    } else if (depth_ == 3 && inFormats_ && format_) {
      current_ = format_->slot(k);
      if (current_ == nullptr) formatUnknown_.push_back(k);
    } else {
      current_ = nullptr;
    }
    return true;
  }

  bool start_object(std::size_t) override {
    ++depth_;
    if (depth_ == 1) isObject_ = true;
    if (depth_ == 3 && inFormats_) {
      format_.emplace(FormatKeys());
      formatUnknown_.clear();
    }
    // An object given as the value of a known key leaves that slot empty, and nothing inside it
    // may fill the slot.
    current_ = nullptr;
    return true;
  }
  bool end_object() override {
    // Tested before depth_ drops, while it still names the closing object. Judging waits until
    // here because a later duplicate key can still change a value.
    if (depth_ == 3 && inFormats_ && format_) {
      formatWarnings(*format_, formatUnknown_, formatIndex_++, formats_);
      format_.reset();
    }
    --depth_;
    current_ = nullptr;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth_;
    if (depth_ == 2 && inFormatsKey_) {
      inFormats_ = true;
      formatIndex_ = 0;
      formats_.clear();  // a later "formats" replaces an earlier one
    }
    current_ = nullptr;
    return true;
  }
  bool end_array() override {
    if (depth_ == 2) inFormats_ = false;
    --depth_;
    current_ = nullptr;
    return true;
  }
  // Returning false stops the parse, and sax_parse then reports failure to Warnings.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  // Sets the order of the output: unknown top-level keys, page box, tolerances, base prices, the
  // formats' warnings, default command.
  std::vector<Warning> Finish(bool parsed) const {
    std::vector<Warning> out;
    if (!parsed || !isObject_) return out;
    const std::vector<std::string_view> known = ConfigKeys();
    for (const std::string& key : unknownTop_) out.push_back({unknownKey(key, known)});

    if (const Seen* box = root_.get("useSizeBox"); box != nullptr && box->text) {
      // Trimmed and lower-cased for the comparison, so " Trim " passes and a blank text gives no
      // warning; the message quotes the text as written.
      const std::string lower = base::ToLower(base::TrimSpace(*box->text));
      if (!lower.empty() && lower != "media" && lower != "crop" && lower != "trim" &&
          lower != "bleed" && lower != "art") {
        out.push_back({"unknown page box " + base::Quote(*box->text) +
                       " (media, crop, trim, bleed or art): the crop box is measured"});
      }
    }
    for (std::string_view key : {"inAcc", "colorTolerance"}) {
      std::optional<double> v = root_.number(key);
      if (v && *v < 0) {
        out.push_back({"negative " + std::string(key) + " " + numberText(*v) +
                       " counts as not given: the default is used"});
      }
    }
    for (std::string_view key : {"cpricebase", "bwpricebase"}) {
      std::optional<double> v = root_.number(key);
      if (v && *v < 0) {
        out.push_back({"negative " + std::string(key) + " " + numberText(*v) +
                       ": pages priced from it get negative prices"});
      }
    }
    out.insert(out.end(), formats_.begin(), formats_.end());
    if (const Seen* cmd = root_.get("defaultCommand"); cmd != nullptr && cmd->text) {
      const std::string lower = base::ToLower(*cmd->text);
      // `v` may point into `lower`, which is therefore a named variable that outlives it.
      const std::string_view v = base::TrimSpace(lower);
      // Anything normalised to "join" without being spelled "join" or "j" got there by fallback,
      // as "reprot" does.
      if (!v.empty() && v != "join" && v != "j" && normalizeDefaultCommand(*cmd->text) == "join") {
        out.push_back({"unknown defaultCommand " + base::Quote(*cmd->text) +
                           " (report, split-ranges, split-formats or join): join is run",
                       true});
      }
    }
    return out;
  }

 private:
  // Copies field by field to keep the `exact` mark that slot() set. Clearing the target afterwards
  // means one key takes at most one value.
  bool value(Seen v) {
    if (current_ != nullptr) {
      current_->number = v.number;
      current_->text = std::move(v.text);
    }
    current_ = nullptr;
    return true;
  }

  // Objects and arrays open at the moment, counted together.
  std::size_t depth_ = 0;
  bool isObject_ = false;
  Members root_;
  // Slot waiting for its value, inside root_ or format_; null when the next value is to be
  // dropped.
  Seen* current_ = nullptr;
  bool inFormatsKey_ = false;
  bool inFormats_ = false;
  std::optional<Members> format_;
  std::vector<std::string> formatUnknown_;
  std::size_t formatIndex_ = 0;
  std::vector<std::string> unknownTop_;
  // Kept apart from the other warnings so that a repeated "formats" can discard them.
  std::vector<Warning> formats_;
};

}  // namespace

std::string NearestKey(std::string_view key, const std::vector<std::string_view>& known) {
  std::string best;
  std::size_t bestDistance = 0;
  for (std::string_view k : known) {
    const std::size_t d = editDistance(key, k);
    // The strict comparison keeps the earlier key on a tie, so the order of `known` matters: "x"
    // is one edit from both "h" and "w" and gives whichever is listed first.
    if (best.empty() || d < bestDistance) {
      best = std::string(k);
      bestDistance = d;
    }
  }
  const std::size_t longer = std::max(key.size(), best.size());
  // For "detectColour" 12 / 3 = 4 is cut to 3; for "x" 1 / 3 = 0 is raised to 1. "useBox" is 4
  // edits from "useSizeBox", over the limit of 10 / 3 = 3, so nothing is suggested.
  const std::size_t most = std::clamp<std::size_t>(longer / 3, 1, 3);
  return bestDistance <= most ? best : std::string();
}

std::vector<Warning> Warnings(std::string_view content) {
  Scanner scanner;
  // Strict parsing also fails on text after the closing brace, and comments count as errors;
  // either way the result is no warnings.
  const bool parsed = json::sax_parse(content.begin(), content.end(), &scanner,
                                      json::input_format_t::json, /*strict=*/true,
                                      /*ignore_comments=*/false);
  return scanner.Finish(parsed);
}

std::vector<Warning> FileWarnings(const std::string& path) {
  auto file = base::OpenRegularFile(path);
  if (!file) return {};
  std::string content;
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, file->get())) > 0) {
    content.append(buf, n);
    // Checked after each block, so an oversized file is given up at most one buffer past the limit
    // instead of being read whole.
    if (content.size() > kMaxSettingsBytes) return {};
  }
  return Warnings(content);
}

}  // namespace config
