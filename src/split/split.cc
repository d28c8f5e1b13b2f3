#include "split/split.h"

#include <chrono>
#include <exception>

#include "base/file.h"
#include "base/file_stamp.h"
#include "split/names.h"
#include "split/output_check.h"
#include "split/plan.h"
#include "split/prepare.h"
#include "split/runner.h"

namespace split {
namespace {

base::Result<Report> splitCommon(bool isRanges, const std::vector<std::string>& files,
                                 const config::Config* cfg, const std::string& outDirArg,
                                 const std::string& baseNameArg, int64_t workers,
                                 const ProgressFunc& progress, const TimingFunc& timing,
                                 const std::string& reportPath) {
  const auto start = std::chrono::steady_clock::now();
  // Every reader checks that its file stays as it found it; the stamps taken here tell at
  // the end that the readers (the merge, the planning, the workers) all read one file.
  const base::InputStamps stamps = base::StampInputs(files);
  auto prepared = prepareMergedInput(files);
  if (!prepared) return std::unexpected(prepared.error());
  // `prepared` removes a temporary merge whenever this function is left.
  const std::string baseName = baseNameArg.empty() ? autoBaseName(files) : baseNameArg;
  const std::string outDir = outDirArg.empty() ? "." : outDirArg;
  // Waited for on every way out of this function, before `prepared` removes its file.
  earlySource early = openSourceEarly(prepared->path(), workers);
  auto plan = isRanges ? buildRangeJobsFast(prepared->path(), cfg, outDir, baseName, prepared->inputs())
                       : buildFormatJobsFast(prepared->path(), cfg, outDir, baseName, prepared->inputs());
  if (!plan) return std::unexpected(plan.error());
  if (auto apart = checkOutputsApart(*plan, prepared->path(), reportPath); !apart) {
    return std::unexpected(apart.error());
  }
  const std::string mode = isRanges ? "split-ranges" : "split-formats";
  runResult run = runJobs(mode, *plan, workers, progress, timing, files, cfg, &early,
                           prepared->renames(), prepared->parts());
  if (auto same = base::CheckInputsUnchanged(stamps); !same) {
    // Outputs made from an input that changed under the run may hold pages of neither
    // version: none is left under its final name.
    for (const std::string& output : run.finished) (void)base::RemoveFile(output);
    return std::unexpected(std::move(same.error()));
  }
  if (run.error) return std::unexpected(*run.error);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  run.report.TotalDurationMS = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  if (timing) timing(mode + " total", elapsed);
  return std::move(run.report);
}

base::Result<Report> guardedSplit(bool isRanges, const std::vector<std::string>& files,
                                  const config::Config* cfg, const std::string& outDir,
                                  const std::string& baseName, int64_t workers,
                                  const ProgressFunc& progress, const TimingFunc& timing,
                                  const std::string& reportPath) {
  try {
    return splitCommon(isRanges, files, cfg, outDir, baseName, workers, progress, timing,
                       reportPath);
  } catch (const std::exception& e) {
    return base::Fail(std::string("unexpected failure: ") + e.what());
  }
}

}  // namespace

base::Result<Report> SplitRanges(const std::vector<std::string>& files, const config::Config* cfg,
                                 const std::string& outDir, const std::string& baseName,
                                 int64_t jobs, const ProgressFunc& progress,
                                 const TimingFunc& timing, const std::string& reportPath) {
  return guardedSplit(true, files, cfg, outDir, baseName, jobs, progress, timing, reportPath);
}

base::Result<Report> SplitFormats(const std::vector<std::string>& files, const config::Config* cfg,
                                  const std::string& outDir, const std::string& baseName,
                                  int64_t jobs, const ProgressFunc& progress,
                                  const TimingFunc& timing, const std::string& reportPath) {
  return guardedSplit(false, files, cfg, outDir, baseName, jobs, progress, timing, reportPath);
}

}  // namespace split
