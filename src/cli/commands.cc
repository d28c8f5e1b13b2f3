#include "cli/commands.h"

#include "cli/console.h"
#include "cli/entry.h"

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

std::optional<int> parseCommandFlags(FlagSet& flags, const std::vector<std::string>& args) {
  ParseResult parsed = flags.Parse(args);
  if (parsed.status == ParseStatus::kOk) return std::nullopt;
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
