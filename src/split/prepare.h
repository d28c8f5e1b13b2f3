#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/interrupt.h"
#include "base/result.h"
#include "pdf/documents.h"
#include "split/records.h"

namespace split {

/// The one PDF a split reads, whose pages are the merged pages 1..n of the inputs: the
/// single input itself, or a temporary merge of all inputs in the system's temporary
/// folder. A temporary merge is owned here alone: it is removed when this goes away (on
/// every way out of the split, an exception included), and while it exists an interruption
/// (SIGINT, SIGTERM; Ctrl+C or closing the console on Windows) removes it as well. On
/// Windows the system removes it even when the process is ended without a chance to clean
/// up (End task): it goes with the last handle to it, which this object keeps.
class PreparedInput {
 public:
  PreparedInput() = default;
  ~PreparedInput();
  PreparedInput(PreparedInput&& other) noexcept;
  PreparedInput& operator=(PreparedInput&& other) noexcept;

  /// The path of the prepared PDF.
  const std::string& path() const { return path_; }
  /// Whether it is a temporary merge that this object removes.
  bool temporary() const { return guard_ != nullptr; }
  /// For a temporary merge: the inputs its pages come from, in order; else empty.
  const std::vector<MergedInput>& inputs() const { return inputs_; }
  /// For a temporary merge: the form fields it renamed for clashing with fields of earlier
  /// inputs; else none.
  std::shared_ptr<const pdf::FieldRenames> renames() const { return renames_; }
  /// For a temporary merge whose inputs differ in output intents or /Lang: its inputs;
  /// else none.
  std::shared_ptr<const std::vector<pdf::MergedPart>> parts() const { return parts_; }

 private:
  friend base::Result<PreparedInput> prepareMergedInput(const std::vector<std::string>& files);
  void cleanup();

  std::string path_;
  std::vector<MergedInput> inputs_;
  std::shared_ptr<const pdf::FieldRenames> renames_;
  std::shared_ptr<const std::vector<pdf::MergedPart>> parts_;
  base::TempHold hold_;  // Windows: a temporary merge lives as long as this
  std::unique_ptr<base::RemoveOnInterrupt> guard_;  // set only for a temporary merge
};

/// Prepares the input of a split from `files` (input order). One file is used as it is;
/// two or more are merged into "sheetsort-merged-<random>.pdf" in the system's temporary
/// folder. Errors: "no input files", "create temp merged pdf: %w", "merge input files: %w"
/// (the temporary file is gone again).
base::Result<PreparedInput> prepareMergedInput(const std::vector<std::string>& files);

}  // namespace split
