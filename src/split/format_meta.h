#pragma once

#include <string_view>
#include <utility>

#include "config/config.h"
#include "split/records.h"

namespace split {

/// The standard flag, sides (mm) and roll of `formatName` (trimmed of white space).
/// The first settings format whose trimmed name equals it under simple case folding gives
/// "Yes", its W and H as (shorter, longer) and its trimmed roll when cfg->AddRollSize.
/// Otherwise a name that begins "<number>x<number>" (the analysis names unmatched sizes
/// that way, 297x420) gives "No" and those sides; anything else "No" and 0 x 0. Never
/// fails; `cfg` may be null.
formatMeta lookupFormatMeta(std::string_view formatName, const config::Config* cfg);

/// (a, b) ordered as (smaller, larger).
std::pair<double, double> normalizeWH(double a, double b);

}  // namespace split
