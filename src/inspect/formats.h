#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "config/config.h"

namespace inspect {

/// The outcome of matching one page against the shop's formats.
struct matchedFormat {
  /// A copy of the settings format that matched, or, for no match, a format that holds only
  /// the name built from the page's size ("210x297"), all numbers 0 and no roll.
  config::Format cfgFormat;
  bool std = false;  ///< true when a format of the settings matched
};

/// The cost of printing one page, in the currency of the settings' prices.
struct Prices {
  double ColorCost = 0;
  double BWCost = 0;
};

/// The name of a size that matches no format: short side "x" long side in whole mm, halves
/// going to the even neighbour (100.5 -> "100", 101.5 -> "102"). The split reads it back.
std::string sizeName(double wMM, double hMM);

/// The first settings format (in file order) whose sides, longer with longer, are both within
/// cfg->InAcc mm of the page's, tolerance inclusive; the first fit wins even when a later one
/// fits better. hMM is the page's longer side, wMM its shorter, in mm. `cfg` may be null:
/// then nothing matches and the result carries sizeName(wMM, hMM).
matchedFormat findFormat(double hMM, double wMM, const config::Config* cfg);

/// The first settings format whose Name equals `name`, both with surrounding white space
/// removed and compared under Unicode simple case folding. None without settings.
std::optional<config::Format> getFormatByName(const config::Config* cfg, std::string_view name);

/// A page's prices. A matched page is priced by its format; an unmatched one by the format
/// named "A4" if it fits within it (InAcc larger at most), else by "A3" likewise, else from
/// the base prices alone. The area is always the page's own, (wMM x hMM) / 1e6 m2. Without
/// settings both costs are 0.
Prices pagePrices(double hMM, double wMM, const matchedFormat& mf, const config::Config* cfg);

/// The price rule for format `f` and a page of `areaM2` square metres: each fixed price of
/// `f` that is above 0, as written; otherwise round2(base price x area).
Prices fallbackFormatPrices(const config::Format& f, double areaM2, const config::Config& cfg);

}  // namespace inspect
