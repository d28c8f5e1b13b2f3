#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/config.h"
#include "split/job.h"
#include "split/records.h"

namespace split {

// Carrying out a plan. Jobs that read one source file form a source group; the runner
// checks on its own thread that the source opens, then workers (1 to 16 threads with the
// stack the library's copying needs, so each job's copying runs on its worker) take the
// group's jobs in ascending order, each the next one not yet taken. Beside them
// only finishing threads run, which flush written files to stable storage and nothing
// else: a worker renames its files into place and records each job (progress, timing,
// error) itself, in the order it ran them, so with one worker everything a user sees
// happens in job order on that one thread. A library document serves one thread at a
// time, so each worker opens its own copy of the source on its first job (the first
// worker takes over the copy the runner opened to check it) and reuses it for all its
// jobs; only paths, page numbers and output paths cross threads. Jobs that share no
// source (a whole-file copy) run first, on the calling thread.
//
// Failures never stop other jobs: every job runs or is counted, each failure goes into an
// error queue with room for one error per job, and the error put there first is the
// split's error. An exception inside a job becomes that job's error.

/// Jobs by source: each group's job indexes ascending, and the fallback jobs (not exactly
/// one selection, a blank source path, or a copy) ascending.
struct jobGroups {
  std::map<std::string, std::vector<std::size_t>> Groups;  ///< source path (untrimmed) -> jobs
  std::vector<std::size_t> Fallback;
};

jobGroups groupJobsBySingleSource(const std::vector<SplitJob>& jobs);

/// The workers to start: `requested` when above 0, else `cpu`, kept within 1..16, then
/// lowered to `sharedJobs` when there are fewer (but at least one) shared jobs.
int effectiveWorkers(int64_t requested, int cpu, std::size_t sharedJobs);

/// The line printed once per split before any job runs:
/// "[info] mode=... requested_workers=... effective_workers=... source_groups=... jobs=...
/// cpu=... fallback_jobs=... shared_context=true preloaded_sources=0" and a line feed.
std::string infoLine(std::string_view mode, int64_t requested, int effective,
                     std::size_t sourceGroups, std::size_t jobs, int cpu, std::size_t fallbackJobs);

/// Fills item `idx` of `report` from `job` and lookupFormatMeta (also for a failed job),
/// calls `timing` with the output's name when `dur` is above zero, adds one to `done` and
/// calls `progress` with the new count and the number of items.
void recordJobResult(Report& report, const SplitJob& job, std::size_t idx,
                     const config::Config* cfg, const ProgressFunc& progress,
                     const TimingFunc& timing, std::atomic<int64_t>& done,
                     std::chrono::nanoseconds dur);

/// What runJobs returns: always the report, and the first error if any job failed.
struct runResult {
  Report report;
  std::optional<base::Error> error;
  /// The outputs this run put in place under their final names, in no particular order.
  std::vector<std::string> finished;
};

/// A source being opened on another thread while the plan is made, for runJobs to take
/// instead of opening `path` itself when it checks that source.
struct earlySource {
  std::string path;
  std::future<base::Result<sourceContext>> opened;  ///< not valid: nothing started
};

/// `path` opened by openSourceContext on a thread of its own when `workers` (as runJobs
/// takes it) asks for more than one worker; else, or where no thread starts, nothing is
/// started. The plan and the opening both read the whole page tree, and the plan's reading
/// cannot be shared out among workers, so with two workers the opening costs no time.
earlySource openSourceEarly(const std::string& path, int64_t workers);

/// Runs `jobs` on `workers` workers (0 or less: one per logical processor) after printing
/// the info line on standard error. The report has `mode`, baseNames(`files`) and one item
/// per job in job order. Errors queued: "%s: %w" (output name, job error),
/// "%s: open source context: %w" (source name; that group's jobs are counted, not run),
/// "%s: expected exactly one merged source", "%s: missing shared source context",
/// "sync folder %q: %w" (a folder outputs were renamed into, flushed once at the end).
/// A source in `early` is taken from there (its error reported as if opened here). The
/// sources are told of `renames`, the fields the merge that made them renamed, and of
/// `parts`, the inputs it merged.
runResult runJobs(const std::string& mode, const std::vector<SplitJob>& jobs, int64_t workers,
                  const ProgressFunc& progress, const TimingFunc& timing,
                  const std::vector<std::string>& files, const config::Config* cfg,
                  earlySource* early = nullptr,
                  std::shared_ptr<const pdf::FieldRenames> renames = nullptr,
                  std::shared_ptr<const std::vector<pdf::MergedPart>> parts = nullptr);

}  // namespace split
