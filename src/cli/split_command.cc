/*
 * Holds both split commands in one body: a flag picks the command name, the default report name
 * and the split function, and everything else is common. Options and paths are settled first, then
 * the folders are created, the split writes the PDF files, and the report on them is written last.
 * The base name and the report path influence each other, since each can supply the folder for the
 * other when its own is not given.
 */
#include <algorithm>

#include "base/fs.h"
#include "base/interrupt.h"
#include "base/path.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/entry.h"
#include "cli/expand.h"
#include "cli/flags.h"
#include "cli/output_paths.h"
#include "config/config.h"
#include "inspect/analyze.h"
#include "report/split_report.h"
#include "split/split.h"

namespace cli {

int runSplitRanges(const std::vector<std::string>& args) { return runSplitCommon(args, true); }

int runSplitFormats(const std::vector<std::string>& args) { return runSplitCommon(args, false); }

int runSplitCommon(const std::vector<std::string>& args, bool isRanges) {
  const std::string command = isRanges ? "split-ranges" : "split-formats";
  FlagSet flags(command);
  CommonFlags common = defineCommonFlags(flags);
  std::string* formatLong = flags.String("output-format", "csv");
  std::string* formatShort = flags.String("f", "csv");
  std::string* outputLong = flags.String("output", "");
  std::string* outputShort = flags.String("o", "");
  std::string* baseNameLong = flags.String("basename", "");
  std::string* baseNameShort = flags.String("b", "");
  int64_t* jobsLong = flags.Int("jobs", 0);
  int64_t* jobsShort = flags.Int("j", 0);
  bool* skipLong = flags.Bool("skip-unreadable", false);
  bool* skipShort = flags.Bool("su", false);
  if (auto status = parseCommandFlags(flags, args)) return *status;

  auto inputs = expandInputPDFArgs(flags.Args());
  if (!inputs) return printFailure(inputs.error());

  std::string configPath = configPathOf(common);
  std::string format = mergedText(*formatLong, *formatShort, "csv");
  std::string output = mergedText(*outputLong, *outputShort, "");
  std::string baseNameArg = mergedText(*baseNameLong, *baseNameShort, "");

  // Workers: 0 leaves the choice to the split; an explicit value, 0 included, is kept
  // within 1..16.
  int64_t workers = 0;
  // WasSet tells an explicit 0 from the default 0, which the value alone cannot.
  if (flags.WasSet("jobs") || flags.WasSet("j")) {
    // A non-zero short option wins: "-j 4 -jobs 8" gives 4, and "-j 0 -jobs 8" gives 8.
    workers = *jobsShort != 0 ? *jobsShort : *jobsLong;
    // "-j 0" and negative numbers give 1, and "-j 40" gives 16.
    workers = std::clamp<int64_t>(workers, 1, 16);
  }

  if (inputs->empty()) return printFailure("no input pdf files");

  auto cfg = loadSettings(configPath);
  if (!cfg) return printFailure(cfg.error());
  cfg->DetectColor = detectColorOf(common, flags, cfg->DetectColor);
  cfg->SkipUnreadable =
      switchOf(flags, "skip-unreadable", *skipLong, "su", *skipShort, cfg->SkipUnreadable);

  std::string outDir;
  std::string baseName;
  if (!baseNameArg.empty()) {
    // This has to come before the folder part is used, because outDir is created further down.
    if (auto named = checkBaseNameNotDevice(baseNameArg); !named) return printFailure(named.error());
    auto parts = splitBaseNameArg(baseNameArg);
    outDir = parts.folder;
    baseName = parts.name;
  }

  std::string reportName =
      command + (format == "csv" ? "-report.csv" : format == "xlsx" ? "-report.xlsx" : "-report.json");
  std::string reportPath;
  // An explicit output wins, then the base name's folder, then the current folder. With "-b
  // out/order42" the report is split-ranges-report.csv in "out"; adding "-o lists/r" moves the
  // report to lists/r.csv while the PDF files still go to "out".
  if (!output.empty()) {
    if (auto named = checkOutputNotDevice(output); !named) return printFailure(named.error());
    reportPath = outputFileFor(output, format);
  } else if (!outDir.empty()) {
    reportPath = base::Join(outDir, reportName);
  } else {
    reportPath = reportName;
  }

  // Checked before any folder is made, so a refused run leaves nothing behind.
  if (auto apart = checkReportPath(reportPath, *inputs); !apart) return printFailure(apart.error());

  // Without a folder in the base name the PDF files go next to the report.
  std::string reportDir = base::Dir(reportPath);
  if (outDir.empty()) outDir = reportDir;
  // An empty folder or "." is the current folder, which needs no creating.
  if (!reportDir.empty() && reportDir != ".") {
    if (auto made = base::MakeDirs(reportDir); !made) return printFailure(made.error());
  }
  if (outDir != ".") {
    if (auto made = base::MakeDirs(outDir); !made) return printFailure(made.error());
  }

  // Unreadable inputs are left out before the split merges the others.
  std::optional<std::vector<inspect::SkippedFile>> skipped;
  if (cfg->SkipUnreadable) {
    // The list is set even if it stays empty, so the report can tell "nothing was skipped" from
    // "skipping was off", where the optional has no value.
    skipped.emplace();
    *inputs = inspect::LeaveOutUnreadable(*inputs, &*cfg, *skipped);
    // The earlier test saw the inputs as named; this one catches a run whose inputs were all left
    // out.
    if (inputs->empty()) return printFailure("no input pdf file could be read");
  }

  // Both functions are called through one pointer, so their signatures must stay identical.
  auto split = isRanges ? split::SplitRanges : split::SplitFormats;
  auto report = split(*inputs, &*cfg, outDir, baseName, workers, makeProgressFunc(progressOf(common)),
                      makeTimingFunc(timingOf(common)), reportPath);
  if (!report) return printFailure(report.error());
  // The split creates the report without knowing what was left out beforehand, so the list is
  // added here, before the report is written.
  report->Skipped = std::move(skipped);

  // The report format is checked only here, after every PDF file has been written.
  base::SetFinalOutput(reportPath);  // the last output: once in place, a late Ctrl+C changes nothing
  auto written = report::WriteSplit(format, reportPath, *report);
  if (!written) return printFailure(written.error());
  return kExitOK;
}

}  // namespace cli
