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
  if (inputs.size() == 1) return MergedInput::Existing(inputs.front());
  // The merge is written with an outline by format, which replaces the inputs' own.
  auto merged = pdf::MergeDocuments(inputs, pdf::InputOutlines::Leave);
  if (!merged) return base::Fail("merge input files", merged.error());
  return MergedInput::InMemory(std::move(*merged));
}

}  // namespace bookmarks
