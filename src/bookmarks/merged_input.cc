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
  auto merged = pdf::MergeDocuments(inputs);
  if (!merged) return base::Fail("merge input files", merged.error());
  return MergedInput::InMemory(std::move(*merged));
}

}  // namespace bookmarks
