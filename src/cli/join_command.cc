#include "cli/commands.h"
#include "cli/console.h"
#include "cli/entry.h"
#include "cli/expand.h"
#include "cli/flags.h"
#include "cli/output_paths.h"
#include "config/config.h"

namespace cli {

int runJoin(const std::vector<std::string>& args) {
  const std::string defaultConfig = defaultConfigPath();
  FlagSet flags("join");
  std::string* configLong = flags.String("config", defaultConfig);
  std::string* configShort = flags.String("c", defaultConfig);
  std::string* outputLong = flags.String("output", "");
  std::string* outputShort = flags.String("o", "");
  bool* bookmarks = flags.Bool("bookmarks", true);
  bool* bookmarksShort = flags.Bool("bm", false);
  bool* noBookmarks = flags.Bool("no-bookmarks", false);
  bool* noBookmarksShort = flags.Bool("nb", false);
  bool* timingLong = flags.Bool("timing", false);
  bool* timingShort = flags.Bool("t", false);
  bool* progressLong = flags.Bool("progress", false);
  bool* progressShort = flags.Bool("p", false);
  if (auto status = parseCommandFlags(flags, args)) return *status;

  auto inputs = expandInputPDFArgs(flags.Args());
  if (!inputs) return printFailure(inputs.error());

  std::string configPath = *configShort != defaultConfig ? *configShort : *configLong;
  std::string output = !outputShort->empty() ? *outputShort : *outputLong;
  bool withOutline = (*bookmarks || *bookmarksShort) && !(*noBookmarks || *noBookmarksShort);
  [[maybe_unused]] bool timing = *timingLong || *timingShort;
  [[maybe_unused]] bool progress = *progressLong || *progressShort;

  if (inputs->empty()) return printFailure("no input pdf files");

  std::string outputPath = !output.empty() ? ensureOutputExt(output, "pdf") : "_join.pdf";
  (void)outputPath;

  if (withOutline) {
    auto cfg = config::Load(configPath);
    if (!cfg) return printFailure(cfg.error());
  }
  return printFailure("join is not available yet: joining PDF files comes in a later version");
}

}  // namespace cli
