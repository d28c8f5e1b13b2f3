#include <chrono>

#include "base/file_stamp.h"
#include "base/interrupt.h"
#include "bookmarks/attach.h"
#include "bookmarks/merged_input.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/entry.h"
#include "cli/expand.h"
#include "cli/flags.h"
#include "cli/output_paths.h"
#include "config/config.h"
#include "inspect/analyze.h"
#include "pdf/documents.h"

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
  base::TimingFunc timer = makeTimingFunc(timingOf(common));
  base::ProgressFunc progress = makeProgressFunc(progressOf(common));

  if (inputs->empty()) return printFailure("no input pdf files");

  // The output is never created or emptied here: the writers put it in place only when
  // complete, so an output that names one of the inputs is read before it is replaced.
  if (auto named = checkOutputNotDevice(output); !named) return printFailure(named.error());
  std::string outputPath = !output.empty() ? outputFileFor(output, "pdf") : "_join.pdf";
  const auto start = std::chrono::steady_clock::now();
  // Once the joined file is in place the run is done: a late Ctrl+C changes nothing.
  base::SetFinalOutput(outputPath);

  if (!withOutline) {
    if (auto merged = pdf::MergeFiles(*inputs, outputPath); !merged) {
      return printFailure("merge input files: " + merged.error().message);
    }
    if (timer) timer("join total", std::chrono::steady_clock::now() - start);
    return kExitOK;
  }

  auto cfg = loadSettings(configPath);
  if (!cfg) return printFailure(cfg.error());
  cfg->DetectColor = detectColorOf(common, flags, cfg->DetectColor);

  // The merge and the analysis read the inputs apart, and each reader checks only that the
  // file stays as it found it: these stamps tell that both found the same files.
  const base::InputStamps stamps = base::StampInputs(*inputs);
  // Several inputs are merged in memory here and written once, with the outline, below.
  auto merged = bookmarks::bookmarksPrepareMergedInput(*inputs);
  if (!merged) return printFailure(merged.error());

  auto result = inspect::Analyze(*inputs, &*cfg, progress);
  if (!result) return printFailure(result.error());
  if (auto same = base::CheckInputsUnchanged(stamps); !same) return printFailure(same.error());
  if (timer) timer("join analyze", std::chrono::steady_clock::now() - start);

  auto added = bookmarks::AddBookmarksFromResult(*merged, outputPath, &*result, &*cfg,
                                                 progress, timer, start);
  if (!added) return printFailure(added.error());
  return kExitOK;
}

}  // namespace cli
