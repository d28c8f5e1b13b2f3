#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/config.h"
#include "split/records.h"

namespace split {

// The entry points of the split commands. Each prepares one PDF from `files` (the single
// input, or a temporary merge removed again on every way out), plans its output files,
// runs them on `jobs` workers (0 or less: one per logical processor, at most 16) and
// returns the report. `outDir` must exist ("" means "."); `baseName` "" means the name
// autoBaseName gives. `reportPath` is where the caller will write the split report ("" for
// nowhere): a plan with an output over it, or over the PDF it reads, is refused before
// anything is written (checkOutputsApart). Errors: those of preparing, planning and that
// check, or the first error of the jobs; no report then, and no total timing call.
// Nothing is thrown.

/// One PDF per run of consecutive pages of one format; report mode "split-ranges".
base::Result<Report> SplitRanges(const std::vector<std::string>& files, const config::Config* cfg,
                                 const std::string& outDir, const std::string& baseName,
                                 int64_t jobs, const ProgressFunc& progress,
                                 const TimingFunc& timing, const std::string& reportPath = "");

/// One PDF per format; report mode "split-formats".
base::Result<Report> SplitFormats(const std::vector<std::string>& files, const config::Config* cfg,
                                  const std::string& outDir, const std::string& baseName,
                                  int64_t jobs, const ProgressFunc& progress,
                                  const TimingFunc& timing, const std::string& reportPath = "");

}  // namespace split
