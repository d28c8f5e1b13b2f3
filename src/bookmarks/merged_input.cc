#include "bookmarks/merged_input.h"

#include <utility>

#include "base/file.h"
#include "pdf/documents.h"

namespace bookmarks {

MergedInput MergedInput::Existing(std::string path) {
  MergedInput m;
  m.path_ = std::move(path);
  return m;
}

MergedInput MergedInput::Temporary(std::string path,
                                   std::unique_ptr<base::RemoveOnInterrupt> guard) {
  MergedInput m;
  m.guard_ = std::move(guard);
  m.path_ = std::move(path);
  return m;
}

MergedInput& MergedInput::operator=(MergedInput&& other) noexcept {
  if (this != &other) {
    cleanup();
    path_ = std::move(other.path_);
    guard_ = std::move(other.guard_);
  }
  return *this;
}

MergedInput::~MergedInput() { cleanup(); }

void MergedInput::cleanup() {
  if (guard_ == nullptr) return;
  (void)base::RemoveFile(path_);
  // The guard goes after the file: an interruption in between still removes it.
  guard_.reset();
}

base::Result<MergedInput> bookmarksPrepareMergedInput(const std::vector<std::string>& inputs) {
  if (inputs.size() == 1) return MergedInput::Existing(inputs.front());

  auto temp = base::CreateGuardedTempFile(base::TempDirectory(), "sheetsort-merged-", ".pdf");
  if (!temp) return base::Fail("create temp merged pdf", temp.error());
  temp->file.reset();  // the merge writes the file under its own name
  MergedInput merged = MergedInput::Temporary(std::move(temp->path), std::move(temp->guard));
  if (auto r = pdf::MergeFiles(inputs, merged.path()); !r) {
    return base::Fail("merge input files", r.error());  // `merged` removes the file
  }
  return merged;
}

}  // namespace bookmarks
