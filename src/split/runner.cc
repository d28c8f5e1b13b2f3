#include "split/runner.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "base/file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "base/stack_thread.h"
#include "base/text.h"
#include "split/finishing_queue.h"
#include "split/format_meta.h"
#include "split/job.h"
#include "split/names.h"
#include "split/plan.h"
#include "pdf/documents.h"

namespace split {
namespace {

using Clock = std::chrono::steady_clock;

// Threads that flush outputs to stable storage: they only wait for the disk, which serves
// several waits together (on this project's machines, 240 files flushed by four threads
// took a fifth of the time one thread took).
// A benchmark build sets it to 0 to measure what the threads gain: each worker then flushes
// its own files (bench/split_bench.sh).
#ifndef SHEETSORT_FINISHING_THREADS
#define SHEETSORT_FINISHING_THREADS 4
#endif
constexpr int kFinishingThreads = SHEETSORT_FINISHING_THREADS;
// Files a worker has written and not yet finished; it waits for the oldest beyond this.
// A waiting file holds no open file, only its name on disk.
constexpr std::size_t kFinishingWaiting = 16;

// Errors in the order they were put: each put takes the next slot, so the first slot
// holds the earliest error. Room for one error per job; putting never waits.
class errorQueue {
 public:
  explicit errorQueue(std::size_t capacity) : slots_(capacity) {}
  void put(base::Error error) {
    const std::size_t slot = next_.fetch_add(1);
    if (slot < slots_.size()) slots_[slot] = std::move(error);
  }
  // Only after every worker has ended.
  std::optional<base::Error> first() const {
    if (next_.load() == 0 || slots_.empty()) return std::nullopt;
    return slots_.front();
  }

 private:
  std::vector<std::optional<base::Error>> slots_;
  std::atomic<std::size_t> next_{0};
};

// A source whose opening the runner checked. Each worker opens its own copy from it on
// its first job; the copies share the page list this one read.
struct checkedSource {
  std::string path;
  std::optional<sourceContext> opened;  // read-only once the workers start
};

// Runs `step`, turning an exception into an error.
template <class Step>
auto guarded(Step&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const std::exception& e) {
    return base::Fail(std::string("unexpected failure: ") + e.what());
  } catch (...) {
    return base::Fail("unexpected failure");
  }
}

struct runState {
  const std::vector<SplitJob>& jobs;
  const config::Config* cfg;
  const ProgressFunc& progress;
  const TimingFunc& timing;
  Report& report;
  std::atomic<int64_t>& done;
  errorQueue& errors;
  std::map<std::string, std::unique_ptr<checkedSource>>& sources;  // read-only in workers
  std::vector<std::size_t> feed;                                   // job indexes in order
  std::atomic<std::size_t> next{0};
  finishingQueue* finishing = nullptr;
  /// A worker ended by an exception outside the guard of a job.
  std::atomic<bool> workerFailed{false};
  /// The folders outputs were renamed into, flushed once each when every job has run, and
  /// the outputs themselves.
  std::mutex foldersMu{};
  std::set<std::string> folders{};
  std::vector<std::string> finished{};
};

void countWithoutRunning(runState& st, const SplitJob& job) {
  const int64_t n = st.done.fetch_add(1) + 1;
  if (st.progress) {
    st.progress(n, static_cast<int64_t>(st.jobs.size()), base::Base(job.OutputPath));
  }
}

// The worker's own copy of `src`, opened on its first job of that source.
base::Result<sourceContext*> workerSource(std::map<std::string, sourceContext>& own,
                                          const checkedSource& src) {
  if (auto it = own.find(src.path); it != own.end()) return &it->second;
  auto opened = reopenSourceContext(*src.opened);
  if (!opened) return std::unexpected(opened.error());
  auto [it, inserted] = own.emplace(src.path, std::move(*opened));
  return &it->second;
}

// A job a worker has run and not yet recorded: its file being flushed, or its error.
struct pendingJob {
  std::size_t idx;
  bool record;  // false: a job counted without a report item or timing
  Clock::time_point start;
  base::Result<base::UnfinishedFile> written;
  std::future<base::Result<void>> flushed;  // valid while a flush of `written` runs
};

bool ready(const pendingJob& p) {
  return !p.flushed.valid() ||
         p.flushed.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Finishes the oldest job of `pending` (waiting for its flush) and records it. A worker
// records its jobs in the order it ran them, so progress and errors come in job order as
// if each file had been finished at once.
void recordOldest(runState& st, std::deque<pendingJob>& pending) {
  pendingJob& p = pending.front();
  const SplitJob& job = st.jobs[p.idx];
  if (!p.record) {
    st.errors.put(std::move(p.written.error()));
    countWithoutRunning(st, job);
    pending.pop_front();
    return;
  }
  base::Result<void> finished = p.flushed.valid() ? p.flushed.get() : base::Result<void>{};
  if (!p.written) {
    finished = std::unexpected(std::move(p.written.error()));
  } else if (finished) {
    finished = guarded([&] { return p.written->Finish(base::UnfinishedFile::Rename::kLeftToCaller); });
    // A device or pipe written directly has no folder and is not a file of this run.
    if (finished && !p.written->Folder().empty()) {
      std::lock_guard lock(st.foldersMu);
      st.folders.insert(p.written->Folder());
      st.finished.push_back(job.OutputPath);
    }
  }
  // A file whose flush failed is removed as `pending` lets it go.
  if (!finished) st.errors.put(base::Wrap(base::Base(job.OutputPath), finished.error()));
  recordJobResult(st.report, job, p.idx, st.cfg, st.progress, st.timing, st.done,
                  Clock::now() - p.start);
  pending.pop_front();
}

void worker(runState& st) {
  std::map<std::string, sourceContext> own;
  // A deque, so a file keeps its place while a finishing thread flushes it.
  std::deque<pendingJob> pending;
  // On every way out, an exception too, no finishing thread still holds a file of
  // `pending` when it goes away.
  struct flushesAwaited {
    std::deque<pendingJob>& pending;
    ~flushesAwaited() {
      for (pendingJob& p : pending) {
        if (p.flushed.valid()) p.flushed.wait();
      }
    }
  } awaited{pending};
  for (;;) {
    const std::size_t pos = st.next.fetch_add(1);
    if (pos >= st.feed.size()) break;
    const std::size_t idx = st.feed[pos];
    const SplitJob& job = st.jobs[idx];
    const std::string name = base::Base(job.OutputPath);
    const auto start = Clock::now();
    if (job.SourceSelections.size() != 1) {
      pending.push_back({idx, false, start,
                         base::Fail(name + ": expected exactly one merged source"), {}});
    } else if (auto found = st.sources.find(job.SourceSelections.front().SourceFile);
               found == st.sources.end()) {
      pending.push_back({idx, true, start, base::Fail("missing shared source context"), {}});
    } else {
      pending.push_back({idx, true, start,
                         guarded([&]() -> base::Result<base::UnfinishedFile> {
                           auto src = workerSource(own, *found->second);
                           if (!src) return std::unexpected(src.error());
                           return writeSingleJobFromContext(*src, job);
                         }),
                         {}});
      pendingJob& p = pending.back();
      if (p.written) p.flushed = st.finishing->post(*p.written);
    }
    while (!pending.empty() && (pending.size() > kFinishingWaiting || ready(pending.front()))) {
      recordOldest(st, pending);
    }
  }
  while (!pending.empty()) recordOldest(st, pending);
}

// A worker that fails outside the guard of a job (out of memory while recording one, say)
// ends alone and the split fails, instead of the exception ending the process. Only a
// flag is set: making an error may need the memory that ran out.
void guardedWorker(runState& st) {
  try {
    worker(st);
  } catch (...) {
    st.workerFailed.store(true);
  }
}

}  // namespace

jobGroups groupJobsBySingleSource(const std::vector<SplitJob>& jobs) {
  jobGroups g;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const SplitJob& job = jobs[i];
    if (job.SourceSelections.size() != 1 ||
        base::TrimSpace(job.SourceSelections.front().SourceFile).empty() ||
        job.SourceSelections.front().CopyFile) {
      g.Fallback.push_back(i);
      continue;
    }
    g.Groups[job.SourceSelections.front().SourceFile].push_back(i);
  }
  return g;
}

int effectiveWorkers(int64_t requested, int cpu, std::size_t sharedJobs) {
  int64_t n = requested > 0 ? requested : cpu;
  n = std::clamp<int64_t>(n, 1, 16);
  if (sharedJobs > 0 && static_cast<int64_t>(sharedJobs) < n) n = static_cast<int64_t>(sharedJobs);
  return static_cast<int>(std::max<int64_t>(n, 1));
}

std::string infoLine(std::string_view mode, int64_t requested, int effective,
                     std::size_t sourceGroups, std::size_t jobs, int cpu, std::size_t fallbackJobs) {
  std::string line = "[info] mode=";
  line.append(mode);
  line.append(" requested_workers=").append(std::to_string(requested));
  line.append(" effective_workers=").append(std::to_string(effective));
  line.append(" source_groups=").append(std::to_string(sourceGroups));
  line.append(" jobs=").append(std::to_string(jobs));
  line.append(" cpu=").append(std::to_string(cpu));
  line.append(" fallback_jobs=").append(std::to_string(fallbackJobs));
  line.append(" shared_context=true preloaded_sources=0\n");
  return line;
}

void recordJobResult(Report& report, const SplitJob& job, std::size_t idx,
                     const config::Config* cfg, const ProgressFunc& progress,
                     const TimingFunc& timing, std::atomic<int64_t>& done,
                     std::chrono::nanoseconds dur) {
  const formatMeta meta = lookupFormatMeta(job.FormatName, cfg);
  ItemReport& item = report.Items[idx];
  item.OutputFile = base::Base(job.OutputPath);
  item.FormatName = job.FormatName;
  item.Std = meta.Std;
  item.PageCount = job.PageCount;
  item.WidthMM = meta.WidthMM;
  item.HeightMM = meta.HeightMM;
  item.Roll = meta.Roll;
  item.Color = job.Color;
  item.MergedPages = pageListText(jobMergedPages(job));
  item.ColorCost = job.ColorCost;
  item.BWCost = job.BWCost;
  item.PrintCost = job.PrintCost;
  if (timing && dur.count() > 0) timing(item.OutputFile, dur);
  const int64_t n = done.fetch_add(1) + 1;
  if (progress) progress(n, static_cast<int64_t>(report.Items.size()), item.OutputFile);
}

earlySource openSourceEarly(const std::string& path, int64_t workers) {
  earlySource early;
  if (effectiveWorkers(workers, base::LogicalProcessorCount(), 0) < 2) return early;
  early.path = path;
  try {
    early.opened = std::async(std::launch::async, [path] { return openSourceContext(path); });
  } catch (const std::system_error&) {
    // No thread to spare: runJobs opens the source itself.
  }
  return early;
}

runResult runJobs(const std::string& mode, const std::vector<SplitJob>& jobs, int64_t workers,
                  const ProgressFunc& progress, const TimingFunc& timing,
                  const std::vector<std::string>& files, const config::Config* cfg,
                  earlySource* early, std::shared_ptr<const pdf::FieldRenames> renames,
                  std::shared_ptr<const std::vector<pdf::MergedPart>> parts) {
  const int cpu = base::LogicalProcessorCount();
  jobGroups groups = groupJobsBySingleSource(jobs);
  const std::size_t sharedJobs = jobs.size() - groups.Fallback.size();
  const int effective = effectiveWorkers(workers, cpu, sharedJobs);
  base::WriteToStderr(infoLine(mode, workers, effective, groups.Groups.size(), jobs.size(), cpu,
                               groups.Fallback.size()));

  runResult out;
  Report& report = out.report;
  report.Mode = mode;
  report.SourceFiles = baseNames(files);
  report.Items.resize(jobs.size());
  for (const SplitJob& job : jobs) report.TotalPages += job.PageCount;
  errorQueue errors(jobs.size() + 1);
  std::atomic<int64_t> done{0};

  for (std::size_t idx : groups.Fallback) {
    const SplitJob& job = jobs[idx];
    const auto start = Clock::now();
    auto ran = guarded([&] { return runSingleJob(job); });
    if (!ran) errors.put(base::Wrap(base::Base(job.OutputPath), ran.error()));
    if (auto made = base::Lstat(job.OutputPath); ran && made && made->type == base::FileType::kRegular) {
      out.finished.push_back(job.OutputPath);
    }
    recordJobResult(report, job, idx, cfg, progress, timing, done, Clock::now() - start);
  }

  std::map<std::string, std::unique_ptr<checkedSource>> sources;
  runState st{jobs, cfg, progress, timing, report, done, errors, sources, {}};
  for (auto& [path, indexes] : groups.Groups) {
    std::optional<sourceContext> opened;
    auto checked = guarded([&]() -> base::Result<void> {
      auto src = early != nullptr && early->opened.valid() && early->path == path
                     ? early->opened.get()
                     : openSourceContext(path);
      if (!src) return std::unexpected(src.error());
      opened = std::move(*src);
      if (renames) pdf::SetFieldRenames(opened->ctx, renames);
      if (parts) pdf::SetMergedParts(opened->ctx, parts);
      return {};
    });
    if (!checked) {
      errors.put(base::Wrap(base::Base(path) + ": open source context", checked.error()));
      for (std::size_t idx : indexes) countWithoutRunning(st, jobs[idx]);
      continue;
    }
    auto src = std::make_unique<checkedSource>();
    src->path = path;
    src->opened = std::move(opened);
    st.feed.insert(st.feed.end(), indexes.begin(), indexes.end());
    sources.emplace(path, std::move(src));
  }

  if (!st.feed.empty()) {
    finishingQueue finishing(kFinishingThreads);
    st.finishing = &finishing;
    // On threads with the library's stack, so a job's copying runs on its worker and not
    // on a thread started for the job.
    std::vector<base::StackThread> pool;
    pool.reserve(static_cast<std::size_t>(effective));
    for (int i = 0; i < effective; ++i) {
      auto started = pdf::StartExtractingThread([&st] { guardedWorker(st); });
      if (!started) break;  // the workers started so far take every job
      pool.push_back(std::move(*started));
    }
    if (pool.empty()) guardedWorker(st);
    // guardedWorker lets nothing escape.
    for (base::StackThread& t : pool) (void)t.Join();
    // The renames last once their folders are on stable storage: one flush per folder
    // for all its outputs, rather than one per output, which would wait for the disk
    // as often as there are outputs.
    for (const std::string& folder : st.folders) {
      if (auto synced = base::SyncFolder(folder); !synced) {
        errors.put(base::Wrap("sync folder " + base::Quote(folder), synced.error()));
      }
    }
  }
  out.finished.insert(out.finished.end(), st.finished.begin(), st.finished.end());
  out.error = errors.first();
  if (!out.error && st.workerFailed.load()) out.error = base::MakeError("unexpected failure in a split worker");
  return out;
}

}  // namespace split
