#pragma once

#include <string>
#include <vector>

#include "base/callbacks.h"
#include "base/result.h"
#include "config/config.h"
#include "inspect/records.h"

namespace inspect {

/// Analyses the PDF files `files` in the order given: collects every page's record
/// (CollectPageRecordsFile), numbers the pages 1..N across all files, then builds the ranges
/// and the summary. `cfg` may be null (every page non-standard, costs 0). `progress`, when
/// set, is told (done, N, page's SourceFile) once per page, after all files were read.
/// DurationMS counts whole milliseconds until the pages are numbered. With colours to judge
/// (cfg->DetectColor) and no progress to report, several files are read at once, one per
/// processor; the result, the warnings (in file order) and the errors stay the same.
/// Errors: "collect pages %q: %w" (a file failed; no later file is read into the result),
/// "pdf %q: no pages found", and "qpdf panic: %v" when an exception escapes anything the
/// analysis calls (the exception's what(), or "unknown error"). No partial result.
/// With cfg->SkipUnreadable, a file that fails (but for a panic) or has no pages is left
/// out instead: WarnSkipped prints its line, Result::Skipped lists it with its reason, and
/// the error is "no input pdf file could be read" only when every file was left out.
base::Result<inspect::Result> Analyze(const std::vector<std::string>& files,
                                      const config::Config* cfg,
                                      const base::ProgressFunc& progress = nullptr);

/// Prints `warning: "<path>": not read: <reason>` on standard error.
void WarnSkipped(const std::string& path, const std::string& reason);

/// The files among `files` whose pages can be measured, in order; each other file is
/// added to `skipped` with its reason ("is empty", "needs a password", "has no pages",
/// ...) and WarnSkipped. Reads each file's page boxes once, colours not judged.
std::vector<std::string> LeaveOutUnreadable(const std::vector<std::string>& files,
                                            const config::Config* cfg,
                                            std::vector<SkippedFile>& skipped);

}  // namespace inspect
