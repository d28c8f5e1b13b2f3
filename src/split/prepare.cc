/*
 * Turns the input files of a split into one PDF path: a single file is passed through, several are
 * merged into a guarded temporary file. The guard doubles as the mark of ownership, since cleanup
 * does nothing without it. The result takes over the temporary file before the merge starts, so an
 * error return only has to drop the result for the file to be removed.
 */
#include "split/prepare.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/file.h"
#include "base/interrupt.h"
#include "base/text.h"
#include "pdf/documents.h"

namespace split {

PreparedInput::~PreparedInput() { cleanup(); }

// Moving the guard leaves `other` without one, so its destructor does not remove the file that now
// belongs here.
PreparedInput::PreparedInput(PreparedInput&& other) noexcept
    : path_(std::move(other.path_)), inputs_(std::move(other.inputs_)),
      renames_(std::move(other.renames_)), parts_(std::move(other.parts_)),
      hold_(std::move(other.hold_)), guard_(std::move(other.guard_)) {}

PreparedInput& PreparedInput::operator=(PreparedInput&& other) noexcept {
  if (this != &other) {
    // A temporary merge already owned here must go before its path and guard are overwritten.
    cleanup();
    path_ = std::move(other.path_);
    inputs_ = std::move(other.inputs_);
    renames_ = std::move(other.renames_);
    parts_ = std::move(other.parts_);
    hold_ = std::move(other.hold_);
    guard_ = std::move(other.guard_);
  }
  return *this;
}

void PreparedInput::cleanup() {
  if (guard_ == nullptr) return;
  if (hold_) {
    hold_.Close();  // the system removes the file with its last handle
  } else {
    (void)base::RemoveFile(path_);  // nothing more can be done about a file that stays
  }
  // Released last, so an interruption during the removal is still covered.
  guard_.reset();
}

base::Result<PreparedInput> prepareMergedInput(const std::vector<std::string>& files) {
  if (files.empty()) return base::Fail("no input files");
  PreparedInput prepared;
  if (files.size() == 1) {
    // No guard is set on this path, so the user's own file is never removed.
    prepared.path_ = files.front();
    return prepared;
  }
  auto temp = base::CreateGuardedTempFile(base::TempDirectory(), "sheetsort-merged-", ".pdf",
                                          base::TempKind::kScratch);
  if (!temp) return base::Fail("create temp merged pdf", temp.error());
  prepared.hold_ = std::move(temp->hold);
  prepared.guard_ = std::move(temp->guard);
  prepared.path_ = std::move(temp->path);
  // From here on `prepared` removes the file on every way out. It is scratch: written in
  // place and never flushed to stable storage, since nothing needs it after this run.
  auto merged = pdf::MergeDocuments(files);
  if (!merged) return base::Fail("merge input files", merged.error());
  if (pdf::FieldRenames renamed = pdf::RenamedFields(*merged); !renamed.empty()) {
    prepared.renames_ = std::make_shared<const pdf::FieldRenames>(std::move(renamed));
  }
  const std::vector<int64_t> counts = pdf::InputPageCounts(*merged);
  const std::vector<bool> own = pdf::InputsWithOwnIntent(*merged);
  std::vector<pdf::MergedPart> parts;
  for (size_t i = 0; i < files.size() && i < counts.size() && i < own.size(); ++i) {
    prepared.inputs_.push_back({files[i], counts[i]});
    parts.push_back({files[i], counts[i], own[i]});
  }
  // The parts are kept only if at least one input is flagged; otherwise parts() stays null.
  if (std::find(own.begin(), own.end(), true) != own.end()) {
    prepared.parts_ = std::make_shared<const std::vector<pdf::MergedPart>>(std::move(parts));
  }
  if (auto written = pdf::WriteMergedToScratch(*merged, temp->file.get(), prepared.path_); !written) {
    return base::Fail("merge input files", written.error());
  }
  // Cleared so that an older error is not reported as the cause; if fclose fails without setting
  // errno, EIO stands in.
  errno = 0;
  // Buffered data may be written only now, so a full disk can first show here. release() gives up
  // the handle, which prevents a second close.
  if (std::fclose(temp->file.release()) != 0) {
    return base::Fail("merge input files", base::Wrap("write " + base::Quote(prepared.path_),
                                                      base::SystemError(errno != 0 ? errno : EIO)));
  }
  return prepared;
}

}  // namespace split
