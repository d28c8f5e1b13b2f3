#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/interrupt.h"
#include "base/result.h"

namespace bookmarks {

/// The PDF the outline step reads when several files are joined: the single input itself,
/// or a temporary merge of all inputs ("sheetsort-merged-<random>.pdf" in the system's
/// temporary folder). A temporary file is removed by cleanup(), when this object goes away,
/// or when the process is interrupted (SIGINT, SIGTERM, Ctrl+C) while it lives, so it is
/// gone on every way out of the join. Move-only.
class MergedInput {
 public:
  /// The single input `path`; nothing to clean up.
  static MergedInput Existing(std::string path);
  /// The temporary file `path` under its interruption `guard` (CreateGuardedTempFile),
  /// removed on clean-up.
  static MergedInput Temporary(std::string path, std::unique_ptr<base::RemoveOnInterrupt> guard);

  MergedInput(MergedInput&&) noexcept = default;
  MergedInput& operator=(MergedInput&&) noexcept;
  MergedInput(const MergedInput&) = delete;
  MergedInput& operator=(const MergedInput&) = delete;
  ~MergedInput();

  const std::string& path() const { return path_; }
  bool isTemporary() const { return guard_ != nullptr; }

  /// Removes the temporary file, if any (a failure to remove it is ignored). Only once.
  void cleanup();

 private:
  MergedInput() = default;
  std::string path_;
  std::unique_ptr<base::RemoveOnInterrupt> guard_;
};

/// With one input, that input; with several, all of them merged in order into a new
/// temporary file. Errors: "create temp merged pdf: %w" (the system's error),
/// "merge input files: %w" (the temporary file is removed again). `inputs` is not empty.
base::Result<MergedInput> bookmarksPrepareMergedInput(const std::vector<std::string>& inputs);

}  // namespace bookmarks
