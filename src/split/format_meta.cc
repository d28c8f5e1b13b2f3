#include "split/format_meta.h"

#include <charconv>
#include <optional>
#include <string>
#include <tuple>

#include "base/text.h"

namespace split {
namespace {

// One number at the front of `s` as the C scanf "%f" reads it: blanks skipped, an
// optional sign, then a decimal real. Advances `s` past it.
std::optional<double> scanReal(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // from_chars takes a minus sign of its own: one sign is all "%f" reads.
  if (s.empty() || s.front() == '-') return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc()) return std::nullopt;
  s.remove_prefix(static_cast<std::size_t>(end - s.data()));
  return negative ? -v : v;
}

}  // namespace

std::pair<double, double> normalizeWH(double a, double b) {
  if (b >= a) return {a, b};
  return {b, a};
}

formatMeta lookupFormatMeta(std::string_view formatName, const config::Config* cfg) {
  const std::string_view name = base::TrimSpace(formatName);
  if (cfg != nullptr) {
    for (const config::Format& f : cfg->Formats) {
      if (!base::EqualFold(base::TrimSpace(f.Name), name)) continue;
      formatMeta meta;
      std::tie(meta.WidthMM, meta.HeightMM) = normalizeWH(f.W, f.H);
      meta.Std = "Yes";
      if (cfg->AddRollSize) meta.Roll = std::string(base::TrimSpace(f.Roll));
      return meta;
    }
  }
  formatMeta meta;
  meta.Std = "No";
  std::string_view rest = name;
  std::optional<double> a = scanReal(rest);
  if (!a || rest.empty() || rest.front() != 'x') return meta;
  rest.remove_prefix(1);
  std::optional<double> b = scanReal(rest);
  if (!b) return meta;
  std::tie(meta.WidthMM, meta.HeightMM) = normalizeWH(*a, *b);
  return meta;
}

}  // namespace split
