/*
 * Holds the steps that commands share: defining the common options, parsing them, loading settings
 * with their warnings, and printing failures. The options must be parsed before configPathOf or
 * the header's helpers read the CommonFlags pointers. One string kept for the whole process names
 * the settings file that supplied options; setOptionsFrom has to fill it before parseCommandFlags
 * runs for a rejection to mention that file.
 */
#include "cli/commands.h"

#include "cli/console.h"
#include "cli/entry.h"
#include "base/text.h"
#include "config/warnings.h"

namespace cli {

CommonFlags defineCommonFlags(FlagSet& flags) {
  CommonFlags f;
  f.defaultConfig = defaultConfigPath();
  f.config = flags.String("config", f.defaultConfig);
  f.configShort = flags.String("c", f.defaultConfig);
  f.timing = flags.Bool("timing", false);
  f.timingShort = flags.Bool("t", false);
  f.progress = flags.Bool("progress", false);
  f.progressShort = flags.Bool("p", false);
  f.detectColor = flags.Bool("detect-color", false);
  f.detectColorShort = flags.Bool("dc", false);
  return f;
}

std::string configPathOf(const CommonFlags& f) {
  return mergedText(*f.config, *f.configShort, f.defaultConfig);
}

namespace {
std::string& optionsFrom() {
  static std::string path;
  return path;
}
}  // namespace

void setOptionsFrom(const std::string& settingsPath) { optionsFrom() = settingsPath; }

std::string settingsWarningLine(const std::string& path, const std::string& text) {
  return "warning: settings " + base::Quote(path) + ": " + text + "\n";
}

base::Result<config::Config> loadSettings(const std::string& path) {
  auto cfg = config::Load(path);
  if (!cfg) return cfg;
  for (const config::Warning& w : config::FileWarnings(path)) {
    // Warnings about the default call are left to dispatchDefaultCommand, which prints them
    // itself; printing them here too would show them twice.
    if (!w.aboutDefaultCall) WriteStderr(settingsWarningLine(path, w.text));
  }
  return cfg;
}

std::optional<int> parseCommandFlags(FlagSet& flags, const std::vector<std::string>& args) {
  ParseResult parsed = flags.Parse(args);
  if (parsed.status == ParseStatus::kOk) return std::nullopt;
  // The words of a default-command call before its file names are the settings' options.
  if (parsed.exitStatus != kExitOK && !optionsFrom().empty()) {
    WriteStderr("error: in defaultOptions of settings " + base::Quote(optionsFrom()) + ":\n");
  }
  WriteStderr(parsed.output);
  return parsed.exitStatus;
}

int printFailure(std::string_view message) {
  std::string line = "error: ";
  line.append(message).append("\n");
  WriteStderr(line);
  return kExitFailure;
}

}  // namespace cli
