#pragma once

#include <string>
#include <vector>

#include "base/path.h"
#include "base/result.h"
#include "config/config.h"
#include "inspect/records.h"
#include "split/records.h"

namespace split {

// Planning a split: the page records of the prepared PDF (the merged pages 1..n) become
// one job per output file. Page i of the plan is the i-th record; of each record only its
// FormatName counts, compared byte for byte (A4 and a4 are different formats here, though
// lookupFormatMeta gives both the same sizes). When every page falls into one run or one
// format, the plan is a single "copy" job that copies the prepared PDF whole.
//
// Every job has exactly one SourceSelection naming `inputFile`. OutputPath is `outDir`
// joined with the built name made safe by safeOutputName and, where the file system of
// `rule` would take two names for one file, made distinct by distinctNames (" (2)" before
// ".pdf"); the roll in a name is the one lookupFormatMeta gives for the format and `cfg`.

/// One "range" job per run of consecutive pages with the same format name, in page order.
std::vector<SplitJob> rangeJobsFromRecords(const std::vector<inspect::PageRecord>& records,
                                           const std::string& inputFile,
                                           const config::Config* cfg, const std::string& outDir,
                                           const std::string& baseName,
                                           base::NameRule rule = base::kPlatformNameRule);

/// One "format" job per format name, names in ascending byte order, each with its pages in
/// ascending order.
std::vector<SplitJob> formatJobsFromRecords(const std::vector<inspect::PageRecord>& records,
                                            const std::string& inputFile,
                                            const config::Config* cfg, const std::string& outDir,
                                            const std::string& baseName,
                                            base::NameRule rule = base::kPlatformNameRule);

/// The merged pages a job puts into its file, in ascending order: its selection's pages,
/// or for a copy job its run (MergedPageStart..End), or 1..PageCount in formats mode.
std::vector<int64_t> jobMergedPages(const SplitJob& job);

/// Pages as a reader writes them: runs of consecutive numbers joined, "1-3, 7, 9-12".
std::string pageListText(const std::vector<int64_t>& pages);

/// Reads the page records of `inputFile` and plans by ranges. Errors:
/// "collect page records %q: %w", "pdf %q: no pages found". When `inputFile` is a merge of
/// `inputs`, an error about one of its pages names the input and that input's own page
/// number instead ("collect page records \"b.pdf\": page 2: ..."), as the user knows them.
base::Result<std::vector<SplitJob>> buildRangeJobsFast(const std::string& inputFile,
                                                       const config::Config* cfg,
                                                       const std::string& outDir,
                                                       const std::string& baseName,
                                                       const std::vector<MergedInput>& inputs = {});

/// Reads the page records of `inputFile` and plans by formats; errors as buildRangeJobsFast.
base::Result<std::vector<SplitJob>> buildFormatJobsFast(const std::string& inputFile,
                                                        const config::Config* cfg,
                                                        const std::string& outDir,
                                                        const std::string& baseName,
                                                        const std::vector<MergedInput>& inputs = {});

}  // namespace split
