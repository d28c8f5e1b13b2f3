/*
 * Runs the report command: parses the flags, expands the arguments to input files, loads the
 * settings, settles the report path, analyses the inputs and writes one report. Command-line
 * switches are laid over the loaded settings before the analysis sees them. The report path is
 * checked ahead of the analysis, so a refused name costs no long run, and any failure up to that
 * point or in the analysis returns before the report is written.
 */
#include <chrono>

#include "base/file_stamp.h"
#include "base/interrupt.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/entry.h"
#include "cli/expand.h"
#include "cli/flags.h"
#include "cli/output_paths.h"
#include "config/config.h"
#include "inspect/analyze.h"
#include "report/analysis_report.h"

namespace cli {

int runReport(const std::vector<std::string>& args) {
  FlagSet flags("report");
  CommonFlags common = defineCommonFlags(flags);
  std::string* formatLong = flags.String("output-format", "csv");
  std::string* formatShort = flags.String("f", "csv");
  std::string* outputLong = flags.String("output", "");
  std::string* outputShort = flags.String("o", "");
  std::string* modeLong = flags.String("report-mode", "full");
  std::string* modeShort = flags.String("m", "full");
  bool* skipLong = flags.Bool("skip-unreadable", false);
  bool* skipShort = flags.Bool("su", false);
  // The pointers above hold the defaults until this call parses the arguments; a returned status
  // ends the command with that exit code.
  if (auto status = parseCommandFlags(flags, args)) return *status;

  auto inputs = expandInputPDFArgs(flags.Args());
  if (!inputs) return printFailure(inputs.error());

  // A short option given its default value leaves the long one in force.
  std::string configPath = configPathOf(common);
  // With "-f csv -output-format json" the result is json, because csv is the short option's
  // default.
  std::string format = mergedText(*formatLong, *formatShort, "csv");
  std::string output = mergedText(*outputLong, *outputShort, "");
  std::string mode = mergedText(*modeLong, *modeShort, "full");
  bool timing = timingOf(common);
  bool progress = progressOf(common);

  if (inputs->empty()) return printFailure("no input pdf files");

  auto cfg = loadSettings(configPath);
  if (!cfg) return printFailure(cfg.error());
  cfg->DetectColor = detectColorOf(common, flags, cfg->DetectColor);
  cfg->SkipUnreadable =
      switchOf(flags, "skip-unreadable", *skipLong, "su", *skipShort, cfg->SkipUnreadable);

  std::string outputPath;
  if (!output.empty()) {
    if (auto named = checkOutputNotDevice(output); !named) return printFailure(named.error());
    outputPath = outputFileFor(output, format);
  } else {
    outputPath = format == "csv" ? "report.csv" : format == "xlsx" ? "report.xlsx" : "report.json";
  }
  // The finished path is compared, not the typed one. "-o 1.pdf" keeps its extension, so with
  // 1.pdf among the inputs the report would land on it.
  if (auto apart = checkReportPath(outputPath, *inputs); !apart) return printFailure(apart.error());

  auto start = std::chrono::steady_clock::now();
  // Taken before the analysis first opens an input and compared after it ends, so that a change at
  // any moment between is covered.
  const base::InputStamps stamps = base::StampInputs(*inputs);
  auto result = inspect::Analyze(*inputs, &*cfg, makeProgressFunc(progress));
  if (!result) return printFailure(result.error());
  // The analysis reads an input more than once (its pages, with -dc their drawings): all
  // of it must be of one file.
  if (auto same = base::CheckInputsUnchanged(stamps); !same) return printFailure(same.error());
  // The timer is empty when timing is off. The time shown covers stamping and analysis, not the
  // writing of the report.
  if (auto timer = makeTimingFunc(timing)) {
    timer("report analyze", std::chrono::steady_clock::now() - start);
  }

  base::SetFinalOutput(outputPath);  // once in place, a late Ctrl+C changes nothing
  auto written = report::Write(format, outputPath, mode, *result);
  if (!written) return printFailure(written.error());
  return kExitOK;
}

}  // namespace cli
