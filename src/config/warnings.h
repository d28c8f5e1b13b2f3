#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace config {

// What the settings file says that the program reads differently from what the shop
// probably meant. Load keeps its lenient reading (unknown keys ignored, an unknown page
// box measured as crop, a negative price computed from the base price); these warnings
// only say so, one line each, so that a typo does not silently change prices.

/// One remark about the settings file.
struct Warning {
  std::string text;  ///< "unknown key \"detectColour\", did you mean \"detectColor\"?"
  /// About the default command, which only a call with file names alone runs.
  bool aboutDefaultCall = false;
};

/// The warnings for the settings text `content` (a file that Load accepted), in file order:
/// - a key that names no setting (letter case ignored, as Load does), with the nearest
///   known key when one is close: `unknown key "detectColour", did you mean
///   "detectColor"?`; keys of a format likewise, named by the format's place and name;
/// - a useSizeBox that is none of media, crop, trim, bleed, art;
/// - a format without "h" or "w", or with a side of 0 or less;
/// - a negative price (cprice, bwprice, cpricebase, bwpricebase) or tolerance (inAcc,
///   colorTolerance);
/// - a defaultCommand that is no command (aboutDefaultCall).
/// Text that is not a JSON object gives none (Load reports it).
std::vector<Warning> Warnings(std::string_view content);

/// Warnings of the file at `path`; none when it cannot be read.
std::vector<Warning> FileWarnings(const std::string& path);

/// The known key nearest to `key` by edit distance (letter case ignored), or "" when none
/// is within a third of the longer of the two (at least 1, at most 3 edits).
std::string NearestKey(std::string_view key, const std::vector<std::string_view>& known);

}  // namespace config
