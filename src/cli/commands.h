#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "base/error.h"
#include "cli/flags.h"
#include "config/config.h"

namespace cli {

// The four commands. Each takes its arguments (options first, then file arguments) and
// returns the exit status: 0 on success, 1 after printing "error: ..." on standard error,
// 2 (or 0 for -h) from its option parser.

int runReport(const std::vector<std::string>& args);
int runSplitRanges(const std::vector<std::string>& args);
int runSplitFormats(const std::vector<std::string>& args);
int runSplitCommon(const std::vector<std::string>& args, bool isRanges);
int runJoin(const std::vector<std::string>& args);
int runCheckSettings(const std::vector<std::string>& args);

/// config::Load, then one line `warning: settings "<path>": <text>` on standard error for
/// each config::FileWarnings of the file but those about the default command.
base::Result<config::Config> loadSettings(const std::string& path);

/// The warning line for `text` about the settings file `path`.
std::string settingsWarningLine(const std::string& path, const std::string& text);

/// Names where the options being parsed come from when it is not the command line (the
/// defaultOptions of a settings file): a rejected option is then preceded by the line
/// `error: in defaultOptions of settings "<path>":`. Empty: the command line.
void setOptionsFrom(const std::string& settingsPath);

/// The options every command has, each under a long and a short name.
struct CommonFlags {
  std::string defaultConfig;  ///< the default settings path
  std::string* config = nullptr;
  std::string* configShort = nullptr;
  bool* timing = nullptr;
  bool* timingShort = nullptr;
  bool* progress = nullptr;
  bool* progressShort = nullptr;
  bool* detectColor = nullptr;
  bool* detectColorShort = nullptr;
};

/// Defines -config/-c, -timing/-t, -progress/-p and -detect-color/-dc on `flags`.
CommonFlags defineCommonFlags(FlagSet& flags);

/// The settings path: -c wins when it differs from the default settings path.
std::string configPathOf(const CommonFlags& f);
inline bool timingOf(const CommonFlags& f) { return *f.timing || *f.timingShort; }
inline bool progressOf(const CommonFlags& f) { return *f.progress || *f.progressShort; }
/// A switch that the settings and the command line can both set: the settings' value
/// (`fromSettings`) unless the option is given under either name. An option on the command
/// line wins over the settings, =false too; given under both names, the short one wins.
inline bool switchOf(const FlagSet& flags, std::string_view longName, bool longValue,
                     std::string_view shortName, bool shortValue, bool fromSettings) {
  if (flags.WasSet(shortName)) return shortValue;
  if (flags.WasSet(longName)) return longValue;
  return fromSettings;
}
/// Colour detection: the settings' detectColor unless -detect-color or -dc is given.
inline bool detectColorOf(const CommonFlags& f, const FlagSet& flags, bool fromSettings) {
  return switchOf(flags, "detect-color", *f.detectColor, "dc", *f.detectColorShort, fromSettings);
}

/// A text option's merged value: the short one wins unless it holds the default.
inline std::string mergedText(const std::string& longValue, const std::string& shortValue,
                              const std::string& defaultValue) {
  return shortValue != defaultValue ? shortValue : longValue;
}

/// Parses the options at the front of `args`. On help or rejected options it prints the
/// parser's text on standard error and returns the status to end with; otherwise nothing.
std::optional<int> parseCommandFlags(FlagSet& flags, const std::vector<std::string>& args);

/// Prints "error: <message>" on standard error and returns the failure status.
int printFailure(std::string_view message);
inline int printFailure(const base::Error& error) { return printFailure(error.message); }

}  // namespace cli
