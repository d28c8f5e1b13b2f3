#include "inspect/formats.h"

#include <charconv>
#include <cmath>

#include "base/text.h"
#include "inspect/numbers.h"

namespace inspect {

namespace {

// A whole number of mm as "%.0f" writes it: std::to_chars with precision 0 rounds the exact
// binary value, so an exact half goes to the even neighbour, independent of locale and of
// the floating-point rounding mode.
void appendWhole(std::string& out, double v) {
  char buf[400];  // room for the largest double written in full
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 0);
  if (ec == std::errc()) out.append(buf, end);
}

}  // namespace

std::string sizeName(double wMM, double hMM) {
  std::string name;
  appendWhole(name, wMM);
  name.push_back('x');
  appendWhole(name, hMM);
  return name;
}

matchedFormat findFormat(double hMM, double wMM, const config::Config* cfg) {
  if (cfg != nullptr) {
    for (const config::Format& f : cfg->Formats) {
      HW fmt = normalizeHW(f.H, f.W);
      if (std::fabs(hMM - fmt.H) <= cfg->InAcc && std::fabs(wMM - fmt.W) <= cfg->InAcc) {
        return matchedFormat{f, true};
      }
    }
  }
  matchedFormat none;
  none.cfgFormat.Name = sizeName(wMM, hMM);
  return none;
}

std::optional<config::Format> getFormatByName(const config::Config* cfg, std::string_view name) {
  if (cfg == nullptr) return std::nullopt;
  std::string_view wanted = base::TrimSpace(name);
  for (const config::Format& f : cfg->Formats) {
    if (base::EqualFold(base::TrimSpace(f.Name), wanted)) return f;
  }
  return std::nullopt;
}

Prices fallbackFormatPrices(const config::Format& f, double areaM2, const config::Config& cfg) {
  Prices p;
  p.ColorCost = f.CPrice > 0 ? f.CPrice : round2(cfg.CPriceBase * areaM2);
  p.BWCost = f.BWPrice > 0 ? f.BWPrice : round2(cfg.BWPriceBase * areaM2);
  return p;
}

Prices pagePrices(double hMM, double wMM, const matchedFormat& mf, const config::Config* cfg) {
  if (cfg == nullptr) return Prices{};
  double areaM2 = (wMM * hMM) / 1000000;
  if (mf.std) return fallbackFormatPrices(mf.cfgFormat, areaM2, *cfg);
  for (std::string_view fallback : {"A4", "A3"}) {
    std::optional<config::Format> f = getFormatByName(cfg, fallback);
    if (!f) continue;
    HW sheet = normalizeHW(f->H, f->W);
    if (fitsWithin(hMM, wMM, sheet.H, sheet.W, cfg->InAcc)) {
      return fallbackFormatPrices(*f, areaM2, *cfg);
    }
  }
  return Prices{round2(cfg->CPriceBase * areaM2), round2(cfg->BWPriceBase * areaM2)};
}

}  // namespace inspect
