#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/atomic_output.h"
#include "base/result.h"
#include "base/stack_thread.h"

namespace pdf {

// Writing new PDF files from existing ones: merging inputs, extracting pages of one
// source, counting pages. Every output is written under a temporary name beside its
// target and renamed into place only when complete (base/atomic_output.h), so a failure
// never leaves a partly written PDF under the final name. Pages come from the one page
// list of the document (page_list.h), the same list the page analysis measures, and keep
// their size, crop and rotation also when those were inherited from the page tree. Stream
// data is copied as it is, never decoded and re-encoded. Error texts are the library's
// or the system's message alone; callers add their own context.

/// Merges the pages of `inputs`, in input order and nothing in between, into one new PDF
/// at `output` (created, or replaced when complete). Annotations, links and form fields of
/// the copied pages keep working; named destinations become explicit ones. The result has
/// an outline of one open top-level entry per input, titled with the input's file name
/// (extension included), leading to its first page, with the input's own outline (if any)
/// beneath it, its destinations pointing at the merged pages. Inputs are kept closed until
/// their turn, so any number of inputs works within a small number of open files. An
/// input without pages is an error: "pdf %q: no pages found".
base::Result<void> MergeFiles(const std::vector<std::string>& inputs, const std::string& output);

struct OutlineItem;

/// MergeFiles in two steps, for a caller with more to do between reading the inputs and
/// writing the result (the join's analysis): the inputs' pages copied into one document
/// held in memory (stream data stays in the input files until the write). Owned by one
/// thread at a time.
class MergedDocument {
 public:
  MergedDocument();
  ~MergedDocument();
  MergedDocument(MergedDocument&&) noexcept;
  MergedDocument& operator=(MergedDocument&&) noexcept;

  struct Impl;
  std::unique_ptr<Impl> impl;
};

/// Whether a merge reads the inputs' own outlines.
enum class InputOutlines {
  Keep,   ///< read: each input's entry holds its outline (MergeFiles)
  Leave,  ///< not read, for a result written with an outline of its own
          ///< (WriteMergedWithOutline); WriteMerged gives each input's entry no children
};

/// Reads `inputs` in order and copies their pages into one document. Error texts as
/// MergeFiles's for an input: the input's path in quotes, a colon and the cause.
base::Result<MergedDocument> MergeDocuments(const std::vector<std::string>& inputs,
                                            InputOutlines outlines = InputOutlines::Keep);

/// Number of pages of `merged`.
int64_t PageCount(const MergedDocument& merged);

/// Number of pages each input gave `merged`, in input order.
std::vector<int64_t> InputPageCounts(const MergedDocument& merged);

/// Form fields a merge renamed because an earlier input has fields of their names: the
/// name in the merge ("Customer+1") -> the field's own name (its /T string's bytes).
using FieldRenames = std::map<std::string, std::string>;

/// The fields `merged` renamed.
FieldRenames RenamedFields(const MergedDocument& merged);

/// Per input of `merged`, in order: whether its output intents or /Lang differ from the
/// first input's, which the merge carries for all of its pages.
std::vector<bool> InputsWithOwnIntent(const MergedDocument& merged);

/// One input of a merge that a split reads: its path, how many pages it gave, and whether
/// it has output intents or a /Lang of its own (InputsWithOwnIntent).
struct MergedPart {
  std::string Path;
  int64_t Pages = 0;
  bool OwnIntent = false;
};

/// Writes `merged` to `output` as MergeFiles does (one outline entry per input). Once.
base::Result<void> WriteMerged(MergedDocument& merged, const std::string& output);

/// Writes `merged` as WriteMerged does into `file`, a scratch file of this process that is
/// removed at the end of the run (the split's merged input): written in place, neither
/// flushed to stable storage nor renamed. `file` stays open; the caller closes it and
/// checks the close. Error text: "write %q: %w" with `name` and the system's reason when
/// the file fails, else the library's message.
base::Result<void> WriteMergedToScratch(MergedDocument& merged, std::FILE* file,
                                        const std::string& name);

/// Writes `merged` to `output` with `items` as its whole outline, refused as AddOutline
/// (outline.h) refuses them, in one write. Once.
base::Result<void> WriteMergedWithOutline(MergedDocument& merged, const std::string& output,
                                          const std::vector<OutlineItem>& items);

/// A source opened for extracting pages: read once, then any number of extractions.
/// Owned by one thread at a time (the library allows no sharing, also for reading).
class Source {
 public:
  Source();
  ~Source();
  Source(Source&&) noexcept;
  Source& operator=(Source&&) noexcept;

  struct Impl;
  std::unique_ptr<Impl> impl;
};

/// Opens `path` for extraction; its page list is read here, once.
base::Result<Source> OpenSource(const std::string& path);

/// Opens the file of `opened` again, for another thread: the page list `opened` read is
/// shared (plain data, read-only), so only the file's cross-reference table is read. Safe
/// to call while another thread uses `opened`, and from several threads at once.
base::Result<Source> ReopenSource(const Source& opened);

/// Number of pages of `source`.
int64_t PageCount(const Source& source);

/// Tells `source`, a merge, which fields it renamed (RenamedFields): an extraction then
/// gives such a field its own name back where the output holds no other field of that
/// name. Kept by ReopenSource.
void SetFieldRenames(Source& source, std::shared_ptr<const FieldRenames> renames);

/// Tells `source`, a merge, the inputs its pages come from: an output whose first page
/// comes from an input with an intent of its own carries that input's output intents and
/// /Lang (read from the input's file) instead of the first input's. Kept by ReopenSource.
void SetMergedParts(Source& source, std::shared_ptr<const std::vector<MergedPart>> parts);

/// Writes the pages `pages` (1-based, in this order; a page may repeat) of `source` as a
/// new PDF at `output`. The output carries only what its pages use. Errors: a page number
/// outside 1..PageCount, or the library's or the system's message.
base::Result<void> ExtractPages(Source& source, const std::vector<int64_t>& pages,
                                const std::string& output);

/// ExtractPages up to base::WriteUnfinished: the output is written under its temporary
/// name and the source is no longer needed for it, but it still has to be finished (on
/// any thread) to appear under `output`.
base::Result<base::UnfinishedFile> ExtractPagesUnfinished(Source& source,
                                                          const std::vector<int64_t>& pages,
                                                          const std::string& output);

/// Starts `work` on a thread whose stack holds the library's deepest copying, so that the
/// extractions it makes run on it in place instead of each on a thread of its own: for a
/// worker that extracts many outputs. Error: the thread cannot be started.
base::Result<base::StackThread> StartExtractingThread(std::function<void()> work);

/// Starts `work` on a thread with the same stack, for a worker that reads one document
/// after another (their page trees and drawings). Error: the thread cannot be started.
base::Result<base::StackThread> StartReadingThread(std::function<void()> work);

/// Writes the pages of the file `input` chosen by `selection` ("3", "1-4", in order; empty
/// means every page) as a new PDF at `output`.
base::Result<void> CollectPages(const std::string& input, const std::vector<std::string>& selection,
                                const std::string& output);

/// The number of pages of the PDF at `path`, by the same page list as everything else.
base::Result<int64_t> PageCountOfFile(const std::string& path);

/// Whether a byte copy of the PDF at `path` holds for every reader the pages of its page
/// list: the library walks the tree to exactly those pages (nothing repaired, no page
/// listed twice) and every /Count is right. A file whose tree needed repair is shown
/// with other pages by one reader or another, and is copied faithfully only page by page.
base::Result<bool> WholeFileCopyKeepsPages(const std::string& path);

}  // namespace pdf
