#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "pdf/documents.h"

namespace bookmarks {

/// What the outline step writes out when files are joined: the single input itself, or
/// all inputs merged in memory (their pages copied into one document whose stream data
/// stays in the input files), so the joined file is written once, with its outline, and
/// no temporary merged file is made. Move-only.
class MergedInput {
 public:
  /// The single input `path`.
  static MergedInput Existing(std::string path);
  /// The inputs merged in memory.
  static MergedInput InMemory(pdf::MergedDocument merged);

  MergedInput(MergedInput&&) noexcept = default;
  MergedInput& operator=(MergedInput&&) noexcept = default;
  MergedInput(const MergedInput&) = delete;
  MergedInput& operator=(const MergedInput&) = delete;

  /// The single input's path; empty for a merge in memory.
  const std::string& path() const { return path_; }
  /// The merge in memory, or null for a single input.
  pdf::MergedDocument* merged() { return merged_.get(); }

 private:
  MergedInput() = default;
  std::string path_;
  std::unique_ptr<pdf::MergedDocument> merged_;
};

/// With one input, that input (merged alone in memory when its page tree would show
/// readers other pages than the ones the analysis counts); with several, all of them merged in order in memory, their
/// own outlines left unread (the result is written with an outline of its own).
/// Errors: "merge input files: %w". `inputs` is not empty.
base::Result<MergedInput> bookmarksPrepareMergedInput(const std::vector<std::string>& inputs);

}  // namespace bookmarks
