/*
 * Reports the settings file as the program understands it, followed by the formats with the price
 * each would get. runCheckSettings loads the file first, so one that cannot be loaded ends the run
 * before any report is written. The report is built in a single string and written to standard
 * output, and only then do the file's warnings go to standard error. One warning is enough for a
 * failure status, so a script can use the command as a check.
 */
#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/text.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/entry.h"
#include "config/warnings.h"
#include "inspect/numbers.h"

namespace cli {
namespace {

// Without a precision, to_chars picks the shortest text that reads back as the same double,
// whatever the locale: 0.1 gives "0.1", not a long tail of digits.
std::string num(double v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("?");
}

/// A format's price and where it comes from: the fixed price, or the base price times the
/// format's own area (a page's own area is used for each page).
std::string priceText(double fixed, double base, const char* baseKey, double areaM2) {
  // Zero or a negative number means no fixed price, and the area decides.
  if (fixed > 0) return num(fixed) + " (fixed)";
  // The price is worked out from the full area; only the printed area is rounded to four decimals.
  // For 210 x 297 mm the area is 0.06237 m², shown as 0.0624.
  return num(inspect::round2(base * areaM2)) + " (" + baseKey + " " + num(base) + " x " +
         num(std::round(areaM2 * 10000) / 10000) + " m²)";
}

// Case and outer white space are ignored in the comparison, yet the value is quoted as written.
// Anything that matches no name, an empty value included, is reported as the crop box.
std::string boxText(const std::string& written) {
  const std::string lower = base::ToLower(base::TrimSpace(written));
  for (const char* box : {"media", "crop", "trim", "bleed", "art"}) {
    if (lower == box) return base::Quote(written) + ": the " + std::string(box) + " box is measured";
  }
  return base::Quote(written) + ": the crop box is measured";
}

}  // namespace

int runCheckSettings(const std::vector<std::string>& args) {
  FlagSet flags("check-settings");
  const std::string defaultConfig = defaultConfigPath();
  // Both names get the same default because mergedText compares -c with it to tell whether -c was
  // used.
  std::string* configLong = flags.String("config", defaultConfig);
  std::string* configShort = flags.String("c", defaultConfig);
  if (auto status = parseCommandFlags(flags, args)) return *status;
  if (!flags.Args().empty()) return printFailure("check-settings takes no file arguments");
  const std::string path = mergedText(*configLong, *configShort, defaultConfig);

  auto cfg = config::Load(path);
  if (!cfg) return printFailure(cfg.error());

  std::string out = "settings " + base::Quote(path) + ", as the program reads them:\n";
  out += "  inAcc: " + num(cfg->InAcc) + " mm either way on each side\n";
  out += "  useSizeBox: " + boxText(cfg->UseSizeBox) + "\n";
  out += std::string("  addRollSize: ") + (cfg->AddRollSize ? "true" : "false") + "\n";
  out += std::string("  detectColor: ") + (cfg->DetectColor ? "true" : "false") + "\n";
  out += "  colorTolerance: " + num(cfg->ColorTolerance) + "\n";
  out += std::string("  skipUnreadable: ") + (cfg->SkipUnreadable ? "true" : "false") + "\n";
  out += "  cpricebase: " + num(cfg->CPriceBase) + " per m²\n";
  out += "  bwpricebase: " + num(cfg->BWPriceBase) + " per m²\n";
  out += "  defaultCommand: " + cfg->DefaultCommand + "\n";
  out += "  defaultOptions: " + (cfg->DefaultOptions.empty() ? std::string("(none)") : cfg->DefaultOptions) + "\n";
  out += "formats, in the order a page is matched (colour, black and white):\n";
  if (cfg->Formats.empty()) out += "  (none: every page is priced by its area)\n";
  for (std::size_t i = 0; i < cfg->Formats.size(); ++i) {
    const config::Format& f = cfg->Formats[i];
    // The sides are sorted, so a format written as 297 x 210 is listed as 210 x 297.
    const double shortSide = std::min(f.W, f.H), longSide = std::max(f.W, f.H);
    const double area = shortSide * longSide / 1000000;
    out += "  " + std::to_string(i + 1) + ". " + base::Quote(f.Name) + " " + num(shortSide) +
           " x " + num(longSide) + " mm: " + priceText(f.CPrice, cfg->CPriceBase, "cpricebase", area) +
           ", " + priceText(f.BWPrice, cfg->BWPriceBase, "bwpricebase", area);
    if (!f.Roll.empty()) out += ", roll " + base::Quote(f.Roll);
    out += "\n";
  }
  WriteStdout(out);

  const std::vector<config::Warning> warnings = config::FileWarnings(path);
  // Unlike loadSettings, this prints the warnings about the default command as well.
  for (const config::Warning& w : warnings) WriteStderr(settingsWarningLine(path, w.text));
  return warnings.empty() ? kExitOK : kExitFailure;
}

}  // namespace cli
