#include "bookmarks/merged_input.h"

#include <utility>

namespace bookmarks {

MergedInput MergedInput::Existing(std::string path) {
  MergedInput m;
  m.path_ = std::move(path);
  return m;
}

MergedInput MergedInput::InMemory(pdf::MergedDocument merged) {
  MergedInput m;
  m.merged_ = std::make_unique<pdf::MergedDocument>(std::move(merged));
  return m;
}

base::Result<MergedInput> bookmarksPrepareMergedInput(const std::vector<std::string>& inputs) {
  if (inputs.size() == 1) {
    // The file is written as it is only when every reader finds in its page tree the pages
    // the analysis counted; otherwise (a wrong /Count, a page listed twice, a loop) the
    // pages the analysis counted are written into a new tree, as a split copies such a file.
    // A file that cannot be read fails later with the error it always gave.
    auto plain = pdf::WholeFileCopyKeepsPages(inputs.front());
    if (!plain || *plain) return MergedInput::Existing(inputs.front());
    auto merged = pdf::MergeDocuments(inputs, pdf::InputOutlines::Leave);
    if (!merged) return base::Fail("merge input files", merged.error());
    return MergedInput::InMemory(std::move(*merged));
  }
  // The merge is written with an outline by format, which replaces the inputs' own.
  auto merged = pdf::MergeDocuments(inputs, pdf::InputOutlines::Leave);
  if (!merged) return base::Fail("merge input files", merged.error());
  return MergedInput::InMemory(std::move(*merged));
}

}  // namespace bookmarks
