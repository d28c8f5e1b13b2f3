#include "inspect/analyze.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <optional>

#include "base/fs.h"
#include "base/process.h"
#include "base/text.h"
#include "inspect/collect.h"
#include "inspect/ranges.h"
#include "inspect/summary.h"
#include "pdf/documents.h"

namespace inspect {

namespace {

// What reading one file gave: its records or its error, the warnings it had, and what
// escaped it, which ends the analysis as it would on the calling thread.
struct fileOutcome {
  std::optional<base::Result<std::vector<PageRecord>>> pages;
  std::vector<std::string> warnings;
  std::optional<base::Error> panic;
};

// The most files read at once: each in flight holds its document open.
constexpr int kMostReadingThreads = 8;

// Reads `files` as CollectPageRecordsFile does, several at a time on threads of their own
// (one file per thread, up to a thread per processor), for a job of many files whose pages'
// colours take most of its time. A file after the first one that failed is not begun.
// Every outcome up to the first failure is filled; the caller takes them in file order,
// so the result, the warnings and the error are those of reading the files one by one.
std::vector<fileOutcome> collectSideBySide(const std::vector<std::string>& files,
                                           const config::Config* cfg, int threads) {
  // A file that fails is left out when unreadable files are skipped: only a panic stops.
  const bool skipping = cfg->SkipUnreadable;
  std::vector<fileOutcome> outcomes(files.size());
  std::atomic<size_t> next{0};
  std::atomic<size_t> firstFailed{files.size()};
  auto work = [&] {
    for (;;) {
      const size_t i = next.fetch_add(1);
      if (i >= files.size() || i > firstFailed.load()) return;
      fileOutcome& out = outcomes[i];
      try {
        out.pages = CollectPageRecordsFile(files[i], cfg, &out.warnings);
      } catch (const std::exception& e) {
        out.panic = base::MakeError(std::string("qpdf panic: ") + e.what());
      } catch (...) {
        out.panic = base::MakeError("qpdf panic: unknown error");
      }
      if (out.panic || (!skipping && (!*out.pages || (*out.pages)->empty()))) {
        size_t seen = firstFailed.load();
        while (i < seen && !firstFailed.compare_exchange_weak(seen, i)) {
        }
      }
    }
  };
  std::vector<base::StackThread> pool;
  pool.reserve(static_cast<size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    auto started = pdf::StartReadingThread(work);
    if (!started) break;  // the threads started so far read every file
    pool.push_back(std::move(*started));
  }
  if (pool.empty()) work();
  // `work` lets nothing escape.
  for (base::StackThread& t : pool) (void)t.Join();
  return outcomes;
}

base::Result<inspect::Result> analyze(const std::vector<std::string>& files,
                                      const config::Config* cfg,
                                      const base::ProgressFunc& progress) {
  auto start = std::chrono::steady_clock::now();

  // The colour of pages takes most of the time when it is asked for: with progress on,
  // every file is measured first, so that the total is known, and the progress lines then
  // follow the pages as they are judged. The first files stay open from their measuring
  // to their judging, so they are read once; past kKeptOpenFiles files or kKeptOpenPages
  // pages, a file is measured alone and read again when its turn comes, so that a long
  // job holds neither every file open nor every page tree in memory.
  constexpr size_t kKeptOpenFiles = 16;
  constexpr int64_t kKeptOpenPages = 50'000;
  const bool colorsLater = progress && cfg != nullptr && cfg->DetectColor;
  std::vector<std::optional<PendingColors>> pending(colorsLater ? files.size() : 0);
  size_t keptFiles = 0;
  int64_t keptPages = 0;
  config::Config measureOnly;
  const config::Config* collectCfg = cfg;
  if (colorsLater) {
    measureOnly = *cfg;
    measureOnly.DetectColor = false;
    collectCfg = &measureOnly;
  }

  // Without progress lines to keep in step, judging colours spreads over the processors.
  const int processors = std::min(base::LogicalProcessorCount(), kMostReadingThreads);
  const size_t most = static_cast<size_t>(processors);
  const int threads = static_cast<int>(std::min(files.size(), most));
  std::vector<fileOutcome> sideBySide;
  if (cfg != nullptr && cfg->DetectColor && !colorsLater && threads > 1) {
    sideBySide = collectSideBySide(files, cfg, threads);
  }

  // With SkipUnreadable, a file that fails is left out: its list stays empty, the reason
  // is kept by its index and a warning says so, in input order.
  const bool skipping = cfg != nullptr && cfg->SkipUnreadable;
  std::vector<std::optional<std::string>> skippedFor(files.size());
  auto skip = [&](size_t i, const base::Error& error) {
    const std::string& reason = base::RootCause(error).message;
    WarnSkipped(files[i], reason);
    skippedFor[i] = reason;
  };

  std::vector<std::vector<PageRecord>> perFile;
  perFile.reserve(files.size());
  int64_t total = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& path = files[i];
    const bool keep = colorsLater && keptFiles < kKeptOpenFiles && keptPages < kKeptOpenPages;
    PendingColors later;
    base::Result<std::vector<PageRecord>> pages = std::vector<PageRecord>{};
    if (sideBySide.empty()) {
      pages = CollectPageRecordsFile(path, keep ? cfg : collectCfg, nullptr, keep ? &later : nullptr);
    } else {
      fileOutcome& read = sideBySide[i];
      for (const std::string& line : read.warnings) base::WriteToStderr(line + "\n");
      if (read.panic) return std::unexpected(std::move(*read.panic));
      pages = std::move(*read.pages);
    }
    if (skipping && (!pages || pages->empty())) {
      skip(i, pages ? base::MakeError("has no pages") : pages.error());
      perFile.emplace_back();
      continue;
    }
    if (!pages) return base::Fail("collect pages " + base::Quote(path), pages.error());
    if (pages->empty()) return base::Fail("pdf " + base::Quote(path) + ": no pages found");
    if (keep) {
      pending[i].emplace(std::move(later));
      ++keptFiles;
      keptPages += static_cast<int64_t>(pages->size());
    }
    total += static_cast<int64_t>(pages->size());
    perFile.push_back(std::move(*pages));
  }

  int64_t counter = 0;
  if (colorsLater) {
    for (size_t i = 0; i < files.size(); ++i) {
      std::vector<PageRecord>& pages = perFile[i];
      if (pages.empty()) continue;  // skipped
      const int64_t before = counter;
      auto pageDone = [&] {
        ++counter;
        progress(counter, total, pages[0].SourceFile);
      };
      base::Result<void> colored = pending[i]
                                       ? JudgePendingColors(pages, files[i], *pending[i], nullptr, pageDone)
                                       : AddPageColors(pages, files[i], *cfg, nullptr, pageDone);
      pending[i].reset();
      if (!colored && skipping) {
        // Its pages were counted in the total; the progress lines skip past them.
        counter = before + static_cast<int64_t>(pages.size());
        skip(i, colored.error());
        pages.clear();
        continue;
      }
      if (!colored) return base::Fail("collect pages " + base::Quote(files[i]), colored.error());
    }
  }

  inspect::Result result;
  if (skipping) {
    result.Skipped.emplace();
    for (size_t i = 0; i < files.size(); ++i) {
      if (skippedFor[i]) result.Skipped->push_back({files[i], *skippedFor[i]});
    }
    if (!files.empty() && result.Skipped->size() == files.size()) {
      return base::Fail("no input pdf file could be read");
    }
  }
  result.Pages.reserve(static_cast<std::size_t>(total));
  counter = 0;
  for (std::vector<PageRecord>& pages : perFile) {
    for (PageRecord& p : pages) {
      p.MergedPage = ++counter;
      result.Pages.push_back(std::move(p));
      if (progress && !colorsLater) progress(counter, total, result.Pages.back().SourceFile);
    }
  }
  // Reading and numbering only; ranges and summary are not counted.
  result.DurationMS = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();

  result.Ranges = buildRanges(result.Pages);
  result.Summary = buildSummary(result.Pages, cfg);
  // Each page is finite; their sums may still overflow.
  for (const SummaryRecord& item : result.Summary.Items) {
    if (!std::isfinite(item.ColorCost) || !std::isfinite(item.BWCost) ||
        !std::isfinite(item.TotalAreaM2)) {
      return base::Fail("summary of format " + base::Quote(item.FormatName) +
                        ": total is not a finite number");
    }
  }
  return result;
}

}  // namespace

void WarnSkipped(const std::string& path, const std::string& reason) {
  base::WriteToStderr("warning: " + base::Quote(path) + ": not read: " + reason + "\n");
}

std::vector<std::string> LeaveOutUnreadable(const std::vector<std::string>& files,
                                            const config::Config* cfg,
                                            std::vector<SkippedFile>& skipped) {
  config::Config measureOnly;
  if (cfg != nullptr) measureOnly = *cfg;
  measureOnly.DetectColor = false;
  std::vector<std::string> readable;
  for (const std::string& path : files) {
    base::Result<std::vector<PageRecord>> pages = std::vector<PageRecord>{};
    try {
      pages = CollectPageRecordsFile(path, cfg != nullptr ? &measureOnly : nullptr);
    } catch (...) {
      // Whatever escaped is met again, and reported, when the file is read for real.
      readable.push_back(path);
      continue;
    }
    if (pages && !pages->empty()) {
      readable.push_back(path);
      continue;
    }
    std::string reason = pages ? "has no pages" : base::RootCause(pages.error()).message;
    WarnSkipped(path, reason);
    skipped.push_back({path, std::move(reason)});
  }
  return readable;
}

base::Result<inspect::Result> Analyze(const std::vector<std::string>& files,
                                      const config::Config* cfg,
                                      const base::ProgressFunc& progress) {
  // The one place where an exception becomes an error: whatever escapes the PDF library,
  // the allocator or a callback ends the analysis with an ordinary error.
  try {
    return analyze(files, cfg, progress);
  } catch (const std::exception& e) {
    return base::Fail(std::string("qpdf panic: ") + e.what());
  } catch (...) {
    return base::Fail("qpdf panic: unknown error");
  }
}

}  // namespace inspect
