#include "cli/commands.h"
#include "cli/console.h"
#include "cli/entry.h"
#include "cli/expand.h"
#include "cli/flags.h"
#include "cli/output_paths.h"
#include "config/config.h"

namespace cli {

int runJoin(const std::vector<std::string>& args) {
  FlagSet flags("join");
  CommonFlags common = defineCommonFlags(flags);
  std::string* outputLong = flags.String("output", "");
  std::string* outputShort = flags.String("o", "");
  bool* bookmarks = flags.Bool("bookmarks", true);
  bool* bookmarksShort = flags.Bool("bm", false);
  bool* noBookmarks = flags.Bool("no-bookmarks", false);
  bool* noBookmarksShort = flags.Bool("nb", false);
  if (auto status = parseCommandFlags(flags, args)) return *status;

  auto inputs = expandInputPDFArgs(flags.Args());
  if (!inputs) return printFailure(inputs.error());

  std::string configPath = configPathOf(common);
  std::string output = mergedText(*outputLong, *outputShort, "");
  bool withOutline = (*bookmarks || *bookmarksShort) && !(*noBookmarks || *noBookmarksShort);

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
