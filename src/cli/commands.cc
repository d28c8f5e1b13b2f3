#include "cli/commands.h"

#include "cli/console.h"
#include "cli/entry.h"

namespace cli {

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
