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

using json = nlohmann::ordered_json;

std::string numberText(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

/// Levenshtein distance of the lower-case forms, counted in characters.
std::size_t editDistance(std::string_view a, std::string_view b) {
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
  std::vector<std::size_t> row(y.size() + 1);
  for (std::size_t j = 0; j <= y.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= x.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= y.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[y.size()];
}

/// Whether `key` names one of `known` as Load reads keys (letter case ignored).
bool isKnown(std::string_view key, const std::vector<std::string_view>& known) {
  return std::any_of(known.begin(), known.end(),
                     [&](std::string_view k) { return base::EqualFold(k, key); });
}

std::string unknownKey(const std::string& key, const std::vector<std::string_view>& known) {
  std::string text = "unknown key " + base::Quote(key) + " is ignored";
  const std::string nearest = NearestKey(key, known);
  if (!nearest.empty()) text += ", did you mean " + base::Quote(nearest) + "?";
  return text;
}

/// The value of the member `key` of `object` as Load reads it: an exact match first, then
/// the first that matches ignoring case; the last of equal keys wins, as in Load.
const json* member(const json& object, std::string_view key) {
  const json* found = nullptr;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (it.key() == key) found = &it.value();
  }
  if (found != nullptr) return found;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (base::EqualFold(it.key(), key)) return &it.value();
  }
  return nullptr;
}

std::optional<double> numberOf(const json& object, std::string_view key) {
  const json* v = member(object, key);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

void formatWarnings(const json& format, std::size_t index, std::vector<Warning>& out) {
  if (!format.is_object()) return;
  std::string name = "format " + std::to_string(index + 1);
  if (const json* n = member(format, "name"); n != nullptr && n->is_string()) {
    name += " " + base::Quote(n->get<std::string>());
  }
  const std::vector<std::string_view> known = FormatKeys();
  for (auto it = format.begin(); it != format.end(); ++it) {
    if (!isKnown(it.key(), known)) out.push_back({name + ": " + unknownKey(it.key(), known)});
  }
  for (std::string_view side : {"h", "w"}) {
    std::optional<double> v = numberOf(format, side);
    if (!v) {
      out.push_back({name + ": side \"" + std::string(side) + "\" is missing: no page matches it"});
    } else if (*v <= 0) {
      out.push_back({name + ": side \"" + std::string(side) + "\" is " + numberText(*v) +
                     ": no page matches it"});
    }
  }
  for (std::string_view price : {"cprice", "bwprice"}) {
    std::optional<double> v = numberOf(format, price);
    if (v && *v < 0) {
      const std::string base = price == "cprice" ? "cpricebase" : "bwpricebase";
      out.push_back({name + ": negative " + std::string(price) + " " + numberText(*v) +
                     " counts as 0: the price is computed from " + base});
    }
  }
}

}  // namespace

std::string NearestKey(std::string_view key, const std::vector<std::string_view>& known) {
  std::string best;
  std::size_t bestDistance = 0;
  for (std::string_view k : known) {
    const std::size_t d = editDistance(key, k);
    if (best.empty() || d < bestDistance) {
      best = std::string(k);
      bestDistance = d;
    }
  }
  const std::size_t longer = std::max(key.size(), best.size());
  const std::size_t most = std::clamp<std::size_t>(longer / 3, 1, 3);
  return bestDistance <= most ? best : std::string();
}

std::vector<Warning> Warnings(std::string_view content) {
  std::vector<Warning> out;
  json root = json::parse(content.begin(), content.end(), nullptr, /*allow_exceptions=*/false);
  if (!root.is_object()) return out;

  const std::vector<std::string_view> known = ConfigKeys();
  for (auto it = root.begin(); it != root.end(); ++it) {
    if (!isKnown(it.key(), known)) out.push_back({unknownKey(it.key(), known)});
  }

  if (const json* box = member(root, "useSizeBox"); box != nullptr && box->is_string()) {
    const std::string written = box->get<std::string>();
    const std::string lower = base::ToLower(base::TrimSpace(written));
    if (!lower.empty() && lower != "media" && lower != "crop" && lower != "trim" &&
        lower != "bleed" && lower != "art") {
      out.push_back({"unknown page box " + base::Quote(written) +
                     " (media, crop, trim, bleed or art): the crop box is measured"});
    }
  }

  for (std::string_view key : {"inAcc", "colorTolerance"}) {
    std::optional<double> v = numberOf(root, key);
    if (v && *v < 0) {
      out.push_back({"negative " + std::string(key) + " " + numberText(*v) +
                     " counts as not given: the default is used"});
    }
  }
  for (std::string_view key : {"cpricebase", "bwpricebase"}) {
    std::optional<double> v = numberOf(root, key);
    if (v && *v < 0) {
      out.push_back({"negative " + std::string(key) + " " + numberText(*v) +
                     ": pages priced from it get negative prices"});
    }
  }

  if (const json* formats = member(root, "formats"); formats != nullptr && formats->is_array()) {
    for (std::size_t i = 0; i < formats->size(); ++i) formatWarnings((*formats)[i], i, out);
  }

  if (const json* cmd = member(root, "defaultCommand"); cmd != nullptr && cmd->is_string()) {
    const std::string written = cmd->get<std::string>();
    const std::string lower = base::ToLower(written);
    const std::string_view v = base::TrimSpace(lower);
    if (!v.empty() && v != "join" && v != "j" && normalizeDefaultCommand(written) == "join") {
      out.push_back({"unknown defaultCommand " + base::Quote(written) +
                         " (report, split-ranges, split-formats or join): join is run",
                     true});
    }
  }
  return out;
}

std::vector<Warning> FileWarnings(const std::string& path) {
  auto file = base::OpenRegularFile(path);
  if (!file) return {};
  std::string content;
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, file->get())) > 0) {
    content.append(buf, n);
    if (content.size() > kMaxSettingsBytes) return {};
  }
  return Warnings(content);
}

}  // namespace config
