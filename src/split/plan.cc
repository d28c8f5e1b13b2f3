/*
 * Turns the page records of one PDF into split jobs, either one per run of like pages or one per
 * format across the whole document. The builders collect the records, group them by format and
 * colour, then give each group a name, a page selection and its prices. A plan with a single group
 * becomes a copy job for the whole source; otherwise each job lists its pages. Output paths are
 * set once all names are known, since clashes can be found only then, and prices come last because
 * they are read back from the finished selections.
 */
#include "split/plan.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>

#include "base/path.h"
#include "base/text.h"
#include "inspect/collect.h"
#include "inspect/numbers.h"
#include "split/format_meta.h"
#include "split/names.h"

namespace split {
namespace {

// A stretch of neighbouring pages with the same format and colour. Both ends are 1-based and
// inclusive, so PageCount equals end - start + 1.
struct rangeGroup {
  std::string FormatName;
  std::string Color;
  int64_t MergedPageStart = 0;
  int64_t MergedPageEnd = 0;
  int64_t PageCount = 0;
};

// All pages of one format and colour, wherever they lie in the document; Pages ascends because the
// records are read in page order.
struct formatGroup {
  std::string FormatName;
  std::string Color;
  std::vector<int64_t> Pages;
  int64_t PageCount = 0;
};

std::string rollOf(const std::string& formatName, const config::Config* cfg) {
  return lookupFormatMeta(formatName, cfg).Roll;
}

// The format as output names show it: with colour detection a word tells colour files
// from black-and-white ones ("A4 color", "A4 bw").
std::string namedFormat(const std::string& formatName, const std::string& color) {
  if (color.empty()) return formatName;
  // Any colour text other than "Yes" counts as black-and-white here; an empty one means there is
  // nothing to tell apart and adds no word.
  return formatName + (color == "Yes" ? " color" : " bw");
}

// Serves plans with a single job, where no second name exists to clash with, so the numbering step
// is not needed.
std::string outputPath(const std::string& outDir, const std::string& name) {
  return base::Join(outDir, safeOutputName(name));
}

// Sets each job's OutputPath to `outDir` joined with its safe name, numbering the names
// that the file system would take for one file.
void placeOutputs(std::vector<SplitJob>& jobs, const std::vector<std::string>& builtNames,
                  const std::string& outDir, base::NameRule rule) {
  std::vector<std::string> names;
  names.reserve(builtNames.size());
  for (const std::string& name : builtNames) names.push_back(safeOutputName(name, rule));
  // Names are made safe before they are made distinct, because replacing characters can make two
  // different names equal: "A/4" and "A_4" both end as "A_4".
  names = distinctNames(std::move(names), rule);
  // Name i belongs to job i, so the caller must build both vectors in the same order and length;
  // distinctNames keeps that order.
  for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i].OutputPath = base::Join(outDir, names[i]);
}

// The selection carries no page list, since the copy flag stands for the whole file. With `start`
// 0 the job has no merged range, and jobMergedPages falls back to pages 1 to `pageCount`.
SplitJob copyJob(const std::string& inputFile, std::string formatName, int64_t pageCount,
                 int64_t start, int64_t end, std::string path) {
  SplitJob job;
  job.OutputPath = std::move(path);
  job.Mode = "copy";
  job.FormatName = std::move(formatName);
  job.PageCount = pageCount;
  job.MergedPageStart = start;
  job.MergedPageEnd = end;
  job.SourceSelections = {SourceSelection{inputFile, {}, true}};
  return job;
}

// An error of the page collection about page `merged` of a merge of `inputs` ("page 7:
// ..."), told of the input that page came from and its own number there; nothing for
// another error.
std::optional<base::Error> atInputPage(const base::Error& error,
                                       const std::vector<MergedInput>& inputs) {
  const std::string& text = error.message;
  if (inputs.empty() || text.rfind("page ", 0) != 0) return std::nullopt;
  int64_t merged = 0;
  // Skips the five characters of "page ", which the test above has found at the start.
  const char* first = text.data() + 5;
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, merged);
  // The number has to be followed directly by ": ". Text such as "page 7 of 9" is not taken for a
  // page error, and neither is a number too large for int64_t.
  if (ec != std::errc() || end == first || std::string_view(end, last - end).rfind(": ", 0) != 0) {
    return std::nullopt;
  }
  // Each input that ends before the page takes its own count off the number. With inputs of 3 and
  // 5 pages, merged page 7 is past the first, becomes 4, and is reported as page 4 of the second.
  for (const MergedInput& input : inputs) {
    if (merged >= 1 && merged <= input.Pages) {
      return base::Wrap("collect page records " + base::Quote(input.Path),
                        base::MakeError("page " + std::to_string(merged) + std::string(end, last)));
    }
    merged -= input.Pages;
  }
  // A number below 1 or past the last input fits none of them, so the caller keeps the original
  // error.
  return std::nullopt;
}

base::Result<std::vector<inspect::PageRecord>> collect(const std::string& inputFile,
                                                       const config::Config* cfg,
                                                       const std::vector<MergedInput>& inputs) {
  auto records = inspect::CollectPageRecordsFile(inputFile, cfg);
  if (!records) {
    if (auto named = atInputPage(records.error(), inputs)) return std::unexpected(std::move(*named));
    return base::Fail("collect page records " + base::Quote(inputFile), records.error());
  }
  // Refusing an empty document here means the builders below get at least one record and so at
  // least one job.
  if (records->empty()) return base::Fail("pdf " + base::Quote(inputFile) + ": no pages found");
  return records;
}

// Each job's prices: the sums of its pages' prices, to the cent.
void addPrices(std::vector<SplitJob>& jobs, const std::vector<inspect::PageRecord>& records) {
  for (SplitJob& job : jobs) {
    // The sums stay unrounded until all pages are in; rounding at each step could drift from the
    // total by whole cents.
    double color = 0, bw = 0, printed = 0;
    for (int64_t p : jobMergedPages(job)) {
      // Page p is record p - 1. A page without a record adds nothing to the price instead of
      // reading outside the vector.
      if (p < 1 || p > static_cast<int64_t>(records.size())) continue;
      const inspect::PageRecord& r = records[static_cast<std::size_t>(p - 1)];
      color += r.ColorCost;
      bw += r.BWCost;
      printed += r.PrintCost;
    }
    job.ColorCost = inspect::round2(color);
    job.BWCost = inspect::round2(bw);
    job.PrintCost = inspect::round2(printed);
  }
}

}  // namespace

// Gives the pages a job covers in ascending order. A job with a page list returns a sorted copy,
// leaving the job's own order alone; a copy job, or one without a selection, is answered from its
// merged range or its page count.
std::vector<int64_t> jobMergedPages(const SplitJob& job) {
  std::vector<int64_t> pages;
  if (!job.SourceSelections.empty() && !job.SourceSelections.front().CopyFile) {
    pages = job.SourceSelections.front().Pages;
    std::sort(pages.begin(), pages.end());
    return pages;
  }
  // A start of 0 marks a job without a range: a copy job by format with PageCount 3 gives 1, 2, 3.
  const int64_t first = job.MergedPageStart > 0 ? job.MergedPageStart : 1;
  const int64_t last = job.MergedPageStart > 0 ? job.MergedPageEnd : job.PageCount;
  for (int64_t p = first; p <= last; ++p) pages.push_back(p);
  return pages;
}

// Writes runs of consecutive pages as ranges, so 1 2 3 5 gives "1-3, 5". Repeats are not removed
// first, unlike in compressPages: 1 2 2 3 gives "1-2, 2-3".
std::string pageListText(const std::vector<int64_t>& pages) {
  std::string out;
  for (std::size_t i = 0; i < pages.size();) {
    std::size_t j = i;
    while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(pages[i]);
    if (j > i) out += "-" + std::to_string(pages[j]);
    i = j + 1;
  }
  return out;
}

std::vector<SplitJob> rangeJobsFromRecords(const std::vector<inspect::PageRecord>& records,
                                           const std::string& inputFile,
                                           const config::Config* cfg, const std::string& outDir,
                                           const std::string& baseName, base::NameRule rule) {
  std::vector<rangeGroup> runs;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto page = static_cast<int64_t>(i + 1);
    const std::string& name = records[i].FormatName;
    const std::string& color = records[i].Color;
    // Only the latest run can grow, so a format that comes back later opens a new one: A4 A4 A3 A4
    // gives the runs 1-2, 3 and 4.
    if (!runs.empty() && runs.back().FormatName == name && runs.back().Color == color) {
      runs.back().MergedPageEnd = page;
      ++runs.back().PageCount;
    } else {
      runs.push_back({name, color, page, page, 1});
    }
  }
  const auto n = static_cast<int64_t>(records.size());
  std::vector<SplitJob> jobs;
  // A single run spans every page, so the source can be taken whole instead of having its pages
  // extracted.
  if (runs.size() == 1) {
    const rangeGroup& run = runs.front();
    std::string name = rangeOutputName(baseName, 1, n, namedFormat(run.FormatName, run.Color), n,
                                       rollOf(run.FormatName, cfg));
    jobs.push_back(copyJob(inputFile, run.FormatName, run.PageCount, run.MergedPageStart,
                           run.MergedPageEnd, outputPath(outDir, name)));
    jobs.back().Color = run.Color;
    addPrices(jobs, records);
    return jobs;
  }
  jobs.reserve(runs.size());
  std::vector<std::string> names;
  names.reserve(runs.size());
  for (const rangeGroup& run : runs) {
    SplitJob job;
    names.push_back(rangeOutputName(baseName, run.MergedPageStart, run.MergedPageEnd,
                                    namedFormat(run.FormatName, run.Color), run.PageCount,
                                    rollOf(run.FormatName, cfg)));
    job.Mode = "range";
    job.FormatName = run.FormatName;
    job.Color = run.Color;
    job.PageCount = run.PageCount;
    job.MergedPageStart = run.MergedPageStart;
    job.MergedPageEnd = run.MergedPageEnd;
    SourceSelection sel{inputFile, {}, false};
    sel.Pages.reserve(static_cast<std::size_t>(run.PageCount));
    for (int64_t p = run.MergedPageStart; p <= run.MergedPageEnd; ++p) sel.Pages.push_back(p);
    job.SourceSelections.push_back(std::move(sel));
    jobs.push_back(std::move(job));
  }
  placeOutputs(jobs, names, outDir, rule);
  // Must follow the loop above, as the prices are summed over the page selections set there.
  addPrices(jobs, records);
  return jobs;
}

std::vector<SplitJob> formatJobsFromRecords(const std::vector<inspect::PageRecord>& records,
                                            const std::string& inputFile,
                                            const config::Config* cfg, const std::string& outDir,
                                            const std::string& baseName, base::NameRule rule) {
  // std::map orders its keys by byte (std::string's <), the order the jobs are listed in;
  // with colour detection a format's colour pages come before its black-and-white ones.
  std::map<std::pair<std::string, std::string>, formatGroup> groups;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::string& color = records[i].Color;
    // The key holds "0" in place of "Yes" purely for sorting; the real colour is kept in the
    // group, where names and jobs take it from.
    formatGroup& g = groups[{records[i].FormatName, color == "Yes" ? "0" : color}];
    g.FormatName = records[i].FormatName;
    g.Color = color;
    g.Pages.push_back(static_cast<int64_t>(i + 1));
    ++g.PageCount;
  }
  std::vector<SplitJob> jobs;
  if (groups.size() == 1) {
    const formatGroup& g = groups.begin()->second;
    std::string name = formatOutputName(baseName, namedFormat(g.FormatName, g.Color), g.PageCount,
                                        rollOf(g.FormatName, cfg));
    // A format job has no merged range, hence the two zeros; its page count covers the whole
    // document here.
    jobs.push_back(copyJob(inputFile, g.FormatName, g.PageCount, 0, 0, outputPath(outDir, name)));
    jobs.back().Color = g.Color;
    addPrices(jobs, records);
    return jobs;
  }
  jobs.reserve(groups.size());
  std::vector<std::string> names;
  names.reserve(groups.size());
  // Walking the map yields jobs in key order, not in order of first appearance. Pages of a group
  // may be scattered, so the selection lists each one and no range is set.
  for (auto& [key, g] : groups) {
    SplitJob job;
    names.push_back(formatOutputName(baseName, namedFormat(g.FormatName, g.Color), g.PageCount,
                                     rollOf(g.FormatName, cfg)));
    job.Mode = "format";
    job.FormatName = g.FormatName;
    job.Color = g.Color;
    job.PageCount = g.PageCount;
    job.SourceSelections.push_back(SourceSelection{inputFile, g.Pages, false});
    jobs.push_back(std::move(job));
  }
  placeOutputs(jobs, names, outDir, rule);
  addPrices(jobs, records);
  return jobs;
}

// Reads the records from the PDF and plans one job per run. `inputs` affects error texts alone: it
// lets a failure on a merged page be told as a page of the input it came from.
base::Result<std::vector<SplitJob>> buildRangeJobsFast(const std::string& inputFile,
                                                       const config::Config* cfg,
                                                       const std::string& outDir,
                                                       const std::string& baseName,
                                                       const std::vector<MergedInput>& inputs) {
  auto records = collect(inputFile, cfg, inputs);
  if (!records) return std::unexpected(records.error());
  return rangeJobsFromRecords(*records, inputFile, cfg, outDir, baseName);
}

base::Result<std::vector<SplitJob>> buildFormatJobsFast(const std::string& inputFile,
                                                        const config::Config* cfg,
                                                        const std::string& outDir,
                                                        const std::string& baseName,
                                                        const std::vector<MergedInput>& inputs) {
  // Shares the collection step with the range builder, so both refuse the same files with the same
  // messages.
  auto records = collect(inputFile, cfg, inputs);
  if (!records) return std::unexpected(records.error());
  return formatJobsFromRecords(*records, inputFile, cfg, outDir, baseName);
}

}  // namespace split
