/*
 * Produces one output PDF from a job with exactly one source selection, either by copying the
 * whole source or by taking the selected pages. The context functions extract pages from a source
 * that is already open, and writeSingleJobFromContext leaves the extracted output for its caller
 * to finish. runSingleJob needs no context and works from the source's path.
 */
#include "split/job.h"

#include "base/path.h"
#include "split/copy_file.h"
#include "split/pages.h"

namespace split {
namespace {

// A copy job's output: the source byte for byte when its page tree shows every reader
// the pages the plan counted, else every page of it written anew.
base::Result<void> copyWhole(const std::string& source, const std::string& output) {
  auto plain = pdf::WholeFileCopyKeepsPages(source);
  if (!plain) return std::unexpected(std::move(plain.error()));
  if (*plain) return copyFile(source, output);
  return pdf::CollectPages(source, {}, output);
}

}  // namespace

base::Result<sourceContext> openSourceContext(const std::string& path) {
  auto source = pdf::OpenSource(path);
  if (!source) return std::unexpected(source.error());
  return sourceContext{path, std::move(*source)};
}

// The new context keeps the old one's path, because writeSingleJobFromContext compares it with the
// job's SourceFile.
base::Result<sourceContext> reopenSourceContext(const sourceContext& opened) {
  auto source = pdf::ReopenSource(opened.ctx);
  if (!source) return std::unexpected(source.error());
  return sourceContext{opened.path, std::move(*source)};
}

base::Result<void> runSingleJobFromContext(sourceContext* src, const SplitJob& job) {
  auto written = writeSingleJobFromContext(src, job);
  if (!written) return std::unexpected(std::move(written.error()));
  return written->Finish();
}

base::Result<base::UnfinishedFile> writeSingleJobFromContext(sourceContext* src,
                                                             const SplitJob& job) {
  const std::string name = base::Base(job.OutputPath);
  if (src == nullptr || src->ctx.impl == nullptr) return base::Fail("nil source context for " + name);
  if (job.SourceSelections.size() != 1) {
    return base::Fail("expected exactly one merged source for " + name);
  }
  const SourceSelection& sel = job.SourceSelections.front();
  // Extraction reads the open context and not SourceFile, so without this check a wrong context
  // would put another document's pages into the output.
  if (sel.SourceFile != src->path) return base::Fail("source context mismatch for " + name);
  // A copy job reads the source again by its path; sel.Pages and the open document play no part.
  if (sel.CopyFile) {
    if (auto copied = copyWhole(sel.SourceFile, job.OutputPath); !copied) {
      return std::unexpected(std::move(copied.error()));
    }
    // The copy is already under its final name, so the caller gets an empty UnfinishedFile with
    // nothing left to rename.
    return base::UnfinishedFile{};
  }
  const std::vector<int64_t> pages = normalizedPages(sel.Pages);
  if (pages.empty()) return base::Fail("no selected pages for " + name);
  return pdf::ExtractPagesUnfinished(src->ctx, pages, job.OutputPath);
}

base::Result<void> runSingleJob(const SplitJob& job) {
  if (job.SourceSelections.size() != 1) {
    return base::Fail("expected exactly one merged source for " + base::Base(job.OutputPath));
  }
  const SourceSelection& sel = job.SourceSelections.front();
  if (sel.CopyFile) return copyWhole(sel.SourceFile, job.OutputPath);
  return pdf::CollectPages(sel.SourceFile, pageSelection(sel.Pages).value_or(std::vector<std::string>{}),
                           job.OutputPath);
}

}  // namespace split
