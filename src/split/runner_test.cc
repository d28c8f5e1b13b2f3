#include "split/runner.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "split/test_pdfs.h"

namespace split {
namespace runner_test {
namespace {

using testing::kA4;
using testing::TempDir;

SplitJob job(std::vector<SourceSelection> selections, std::string output = "out/x.pdf") {
  SplitJob j;
  j.OutputPath = std::move(output);
  j.FormatName = "A4";
  j.PageCount = 1;
  j.SourceSelections = std::move(selections);
  return j;
}

TEST(GroupJobsTest, SharedSourcesAndFallbacks) {
  const std::vector<SplitJob> jobs = {
      job({{"m.pdf", {1}, false}}),
      job({{"m.pdf", {}, true}}),                       // a copy
      job({}),                                          // no selection
      job({{"m.pdf", {2}, false}, {"m.pdf", {3}, false}}),  // two selections
      job({{" \t", {4}, false}}),                       // blank source
      job({{"n.pdf", {5}, false}}),
      job({{"m.pdf", {6}, false}}),
      job({{" m.pdf", {7}, false}}),                    // the key is not trimmed
  };
  jobGroups g = groupJobsBySingleSource(jobs);
  EXPECT_EQ(g.Fallback, (std::vector<std::size_t>{1, 2, 3, 4}));
  ASSERT_EQ(g.Groups.size(), 3u);
  EXPECT_EQ(g.Groups["m.pdf"], (std::vector<std::size_t>{0, 6}));
  EXPECT_EQ(g.Groups["n.pdf"], (std::vector<std::size_t>{5}));
  EXPECT_EQ(g.Groups[" m.pdf"], (std::vector<std::size_t>{7}));
}

TEST(EffectiveWorkersTest, Table) {
  struct Case {
    int64_t requested;
    int cpu;
    std::size_t shared;
    int want;
  };
  const Case cases[] = {
      {0, 8, 20, 8},   {4, 8, 2, 2},   {40, 8, 100, 16}, {0, 32, 100, 16},
      {-3, 2, 10, 2},  {1, 8, 10, 1},  {0, 8, 0, 8},     {3, 8, 0, 3},
      {0, 0, 5, 1},    {16, 2, 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("requested " + std::to_string(c.requested) + " cpu " + std::to_string(c.cpu) +
                 " shared " + std::to_string(c.shared));
    EXPECT_EQ(effectiveWorkers(c.requested, c.cpu, c.shared), c.want);
  }
  EXPECT_EQ(infoLine("split-ranges", 0, 8, 1, 20, 8, 0),
            "[info] mode=split-ranges requested_workers=0 effective_workers=8 source_groups=1 "
            "jobs=20 cpu=8 fallback_jobs=0 shared_context=true preloaded_sources=0\n");
}

// Progress and timing calls of one run, safe to collect from several workers.
struct Calls {
  std::mutex mu;
  std::vector<int64_t> done;
  std::vector<std::string> progressLabels;
  std::vector<std::string> timingLabels;
  std::vector<std::thread::id> progressThreads;
  int64_t total = -1;
  ProgressFunc progress() {
    return [this](int64_t d, int64_t t, std::string_view label) {
      std::lock_guard<std::mutex> lock(mu);
      done.push_back(d);
      progressThreads.push_back(std::this_thread::get_id());
      total = t;
      progressLabels.emplace_back(label);
    };
  }
  TimingFunc timing() {
    return [this](std::string_view label, std::chrono::nanoseconds) {
      std::lock_guard<std::mutex> lock(mu);
      timingLabels.emplace_back(label);
    };
  }
  std::vector<int64_t> sortedDone() {
    std::vector<int64_t> d = done;
    std::sort(d.begin(), d.end());
    return d;
  }
};

TEST(RunJobsTest, SourceThatCannotBeOpenedCountsItsJobsWithoutRunningThem) {
  TempDir dir;
  const std::string text = dir.Write("broken.pdf", "not a pdf at all");
  std::vector<SplitJob> jobs;
  for (int i = 1; i <= 3; ++i) {
    jobs.push_back(job({{text, {i}, false}}, dir.File("o" + std::to_string(i) + ".pdf")));
  }
  Calls calls;
  runResult r = runJobs("split-formats", jobs, 2, calls.progress(), calls.timing(),
                        {"a.pdf", "dir/b.pdf"}, nullptr);
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->message.rfind("broken.pdf: open source context: ", 0), 0u) << r.error->message;
  EXPECT_EQ(calls.sortedDone(), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(calls.total, 3);
  EXPECT_EQ(calls.progressLabels, (std::vector<std::string>{"o1.pdf", "o2.pdf", "o3.pdf"}));
  EXPECT_TRUE(calls.timingLabels.empty());
  for (int i = 1; i <= 3; ++i) {
    EXPECT_FALSE(base::testing::ReadFile(dir.File("o" + std::to_string(i) + ".pdf")).has_value());
  }
  // The report still comes back, its items zeroed.
  EXPECT_EQ(r.report.Mode, "split-formats");
  EXPECT_EQ(r.report.SourceFiles, (std::vector<std::string>{"a.pdf", "b.pdf"}));
  EXPECT_EQ(r.report.TotalPages, 3);
  ASSERT_EQ(r.report.Items.size(), 3u);
  EXPECT_EQ(r.report.Items[0].OutputFile, "");
}

TEST(RunJobsTest, EveryJobRunsAndTheItemsStayInJobOrder) {
  TempDir dir;
  const std::string src = testing::writePdf(dir.File("src.pdf"), std::vector<pdf::Rect>(12, kA4));
  std::vector<SplitJob> jobs;
  for (int i = 1; i <= 12; ++i) {
    SplitJob j = job({{src, {i}, false}}, dir.File("o" + std::to_string(i) + ".pdf"));
    j.FormatName = i % 2 == 0 ? "A4" : "100x150";
    jobs.push_back(j);
  }
  jobs[4].OutputPath = dir.File("missing/o5.pdf");  // its folder does not exist
  jobs[9].SourceSelections[0].Pages = {0};          // no page to take
  const config::Config shop = inspect::testing::shop();
  Calls calls;
  runResult r = runJobs("split-ranges", jobs, 3, calls.progress(), calls.timing(), {src}, &shop);
  ASSERT_TRUE(r.error.has_value());
  // Which of the two failures came first depends on the workers; either names its file.
  EXPECT_TRUE(r.error->message.rfind("o5.pdf: ", 0) == 0 ||
              r.error->message == "o10.pdf: no selected pages for o10.pdf")
      << r.error->message;
  std::vector<int64_t> want(12);
  for (int i = 0; i < 12; ++i) want[i] = i + 1;
  EXPECT_EQ(calls.sortedDone(), want);
  for (int i = 1; i <= 12; ++i) {
    SCOPED_TRACE(i);
    const ItemReport& item = r.report.Items[i - 1];
    EXPECT_EQ(item.OutputFile, "o" + std::to_string(i) + ".pdf");
    EXPECT_EQ(item.FormatName, i % 2 == 0 ? "A4" : "100x150");
    EXPECT_EQ(item.Std, i % 2 == 0 ? "Yes" : "No");
    EXPECT_EQ(item.WidthMM, i % 2 == 0 ? 210 : 100);
    EXPECT_EQ(item.PageCount, 1);
    const bool written = base::testing::ReadFile(dir.File("o" + std::to_string(i) + ".pdf")).has_value();
    EXPECT_EQ(written, i != 5 && i != 10);
  }
  EXPECT_EQ(testing::formatsOf(dir.File("o12.pdf")), "A4");
}

// With one worker the jobs run in job order on that one thread: the progress lines count
// 1, 2, 3 with the outputs in job order, and the error is the first failing job's, also
// when more jobs run than a worker finishes together.
TEST(RunJobsTest, OneWorkerRunsAndRecordsEveryJobInJobOrderOnOneThread) {
  TempDir dir;
  const int n = 40;
  const std::string src = testing::writePdf(dir.File("src.pdf"), std::vector<pdf::Rect>(n, kA4));
  std::vector<SplitJob> jobs;
  std::vector<std::string> names;
  std::vector<int64_t> counts;
  for (int i = 1; i <= n; ++i) {
    // Page counts that grow, so an order by size would differ from job order.
    std::vector<int64_t> pages;
    for (int p = 1; p <= 1 + i % 7; ++p) pages.push_back(p);
    SplitJob j = job({{src, pages, false}}, dir.File("o" + std::to_string(i) + ".pdf"));
    j.PageCount = static_cast<int64_t>(pages.size());
    jobs.push_back(j);
    names.push_back("o" + std::to_string(i) + ".pdf");
    counts.push_back(i);
  }
  jobs[20].OutputPath = dir.File("missing/o21.pdf");  // fails first
  jobs[30].SourceSelections[0].Pages = {0};           // fails later
  names[20] = "o21.pdf";
  Calls calls;
  runResult r = runJobs("split-ranges", jobs, 1, calls.progress(), calls.timing(), {src}, nullptr);
  ASSERT_TRUE(r.error.has_value());
  EXPECT_EQ(r.error->message.rfind("o21.pdf: ", 0), 0u) << r.error->message;
  EXPECT_EQ(calls.done, counts);
  EXPECT_EQ(calls.progressLabels, names);
  ASSERT_EQ(calls.progressThreads.size(), static_cast<size_t>(n));
  for (const std::thread::id& id : calls.progressThreads) EXPECT_EQ(id, calls.progressThreads[0]);
  for (int i = 1; i <= n; ++i) {
    SCOPED_TRACE(i);
    const bool written = base::testing::ReadFile(dir.File("o" + std::to_string(i) + ".pdf")).has_value();
    EXPECT_EQ(written, i != 21 && i != 31);
  }
  // Only the outputs and the source: no file waits under a temporary name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            n - 2 + 1);
}

// A source opened ahead is the one the jobs of its path use, also when its opening failed;
// one for another path is left alone. With one worker nothing is opened ahead: no thread
// runs beside the one worker.
TEST(RunJobsTest, ASourceOpenedAheadServesTheJobsOfItsPath) {
  TempDir dir;
  const std::string src = testing::writePdf(dir.File("src.pdf"), std::vector<pdf::Rect>(3, kA4));
  auto failed = [](std::string path) {
    earlySource e;
    e.path = std::move(path);
    std::promise<base::Result<sourceContext>> p;
    p.set_value(base::Fail("it went away"));
    e.opened = p.get_future();
    return e;
  };
  EXPECT_FALSE(openSourceEarly(src, 1).opened.valid());
  struct Case {
    const char* label;
    earlySource early;
    const char* error;  // nullptr: every job is written
  };
  Case cases[] = {
      {"opened ahead", openSourceEarly(src, 2), nullptr},
      {"failed ahead", failed(src), "src.pdf: open source context: it went away"},
      {"another path", failed(dir.File("other.pdf")), nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<SplitJob> jobs;
    for (int i = 1; i <= 3; ++i) {
      jobs.push_back(job({{src, {i}, false}}, dir.File(std::string(c.label) + std::to_string(i) + ".pdf")));
    }
    Calls calls;
    runResult r = runJobs("split-ranges", jobs, 2, calls.progress(), calls.timing(), {src}, nullptr,
                          &c.early);
    EXPECT_EQ(r.error ? r.error->message : "", c.error ? c.error : "");
    EXPECT_EQ(calls.sortedDone(), (std::vector<int64_t>{1, 2, 3}));
    for (int i = 1; i <= 3; ++i) {
      const std::string out = dir.File(std::string(c.label) + std::to_string(i) + ".pdf");
      EXPECT_EQ(base::testing::ReadFile(out).has_value(), c.error == nullptr) << out;
    }
  }
}

}  // namespace
}  // namespace runner_test
}  // namespace split
