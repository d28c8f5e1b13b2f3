#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace config {

/// One print format of the shop. Lengths in millimetres, prices in the shop's currency.
struct Format {
  double H = 0;            ///< one side; which of H and W is longer does not matter
  double W = 0;            ///< the other side
  std::string Name;        ///< shown in reports, file names and bookmarks
  double CPrice = 0;       ///< fixed colour price per page; <= 0 means computed from CPriceBase
  double BWPrice = 0;      ///< fixed black-and-white price per page; <= 0 means from BWPriceBase
  std::string Roll;        ///< roll (media) name, reported only with AddRollSize
  double OnRoll = 0;       ///< kept, not used
  int64_t PerWidth = 0;    ///< kept, not used
};

/// The settings file "sheetprefs.json" as a record. Made once per command by Load and only
/// read afterwards (split workers read it concurrently).
struct Config {
  double InAcc = 0;              ///< matching tolerance in mm; > 0 after Load
  std::string UseSizeBox;        ///< media, crop, trim, bleed or art; not empty after Load
  double SmallFmtH = 0;          ///< kept, not used
  double SmallFmtW = 0;          ///< kept, not used
  std::string SmallFmtName;      ///< kept, not used
  bool AddRollSize = false;      ///< carry roll names into the records
  std::string DefaultCommand;    ///< "report", "split-ranges", "split-formats" or "join" after Load
  std::string DefaultOptions;    ///< option words for a call with file names only; trimmed
  double CPriceBase = 0;         ///< colour price per square metre
  double BWPriceBase = 0;        ///< black-and-white price per square metre
  std::vector<Format> Formats;   ///< in file order: the first fitting format wins
  bool DetectColor = false;      ///< tell colour pages from black-and-white ones (off: as before)
  double ColorTolerance = 0;     ///< a colour this close to grey (fraction of full scale) is grey; 0.05 after Load
  bool SkipUnreadable = false;   ///< leave out inputs that cannot be read, with a warning (off: they fail the run)
};

/// The largest settings file Load reads: far above any real one (ten thousand formats
/// take about half a megabyte), and a bound on what a wrong path can make it read.
inline constexpr std::size_t kMaxSettingsBytes = std::size_t{1} << 30;

/// Reads and decodes the settings file at `path` and applies the defaults.
/// Keys match the fields ignoring letter case, unknown keys are ignored and null leaves a
/// field at zero; a value of the wrong JSON type, a "perwidth" that is not a 64-bit
/// integer, a byte-order mark or trailing content fails the whole file.
/// Errors: "read config %q: %w" (file unreadable, a folder included: the system's message;
/// not a regular file, such as a device or a pipe, which is refused before it is read:
/// "not a regular file"; larger than kMaxSettingsBytes),
/// "parse config %q: %w" (not valid for the record; invalid JSON names line and column).
base::Result<Config> Load(const std::string& path);

/// The keys of the settings object and of one format, as the README spells them.
std::vector<std::string_view> ConfigKeys();
std::vector<std::string_view> FormatKeys();

/// Maps a command name from the settings to "report", "split-ranges", "split-formats" or
/// "join": case and surrounding white space are ignored, short forms accepted, and anything
/// else (empty included) is "join".
std::string normalizeDefaultCommand(std::string_view s);

}  // namespace config
