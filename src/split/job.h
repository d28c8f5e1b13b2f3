#pragma once

#include <string>

#include "base/result.h"
#include "pdf/documents.h"
#include "split/records.h"

namespace split {

// One output file of a split. The library's documents may be used by one thread at a
// time, also for reading, so a source document is never shared: the runner opens the
// source once on its own thread, and each worker then holds its own sourceContext of that
// file, opened from the runner's on its first job and reused for all of its jobs.

/// A source PDF opened for extracting pages. Owned by one thread at a time.
struct sourceContext {
  std::string path;  ///< the source's path exactly as the jobs name it
  pdf::Source ctx;   ///< the opened document, its page list read once
};

/// Opens `path` for extraction. Errors: the library's or the system's message.
base::Result<sourceContext> openSourceContext(const std::string& path);

/// A copy of `opened` for another thread, sharing the page list `opened` read; only the
/// file's cross-reference table is read again. Safe while another thread uses `opened`.
base::Result<sourceContext> reopenSourceContext(const sourceContext& opened);

/// Produces `job`'s file from `src`, which the calling thread owns for the call. A copy job
/// copies the source file and leaves `src` alone; a source whose page tree other readers
/// would read to other pages (pdf::WholeFileCopyKeepsPages) has all its pages written
/// anew instead. Errors (%s the output's file name):
/// "nil source context for %s", "expected exactly one merged source for %s", "source
/// context mismatch for %s" (the job's source differs from `src`'s path, byte for byte),
/// "no selected pages for %s" (no page number above 0), or the library's error.
base::Result<void> runSingleJobFromContext(sourceContext* src, const SplitJob& job);

/// runSingleJobFromContext up to the output's finishing (flush and rename), which the
/// caller may leave to another thread: `src` is no longer needed for it. A copy job's
/// file is complete on return (nothing left to finish). Errors as there.
base::Result<base::UnfinishedFile> writeSingleJobFromContext(sourceContext* src,
                                                             const SplitJob& job);

/// Produces `job`'s file straight from its source file: a copy (or all pages written
/// anew, as above), or the selected pages collected into a new file. Errors: "expected exactly one merged source for %s", or the
/// error of the copy or of the library.
base::Result<void> runSingleJob(const SplitJob& job);

}  // namespace split
