#include "bookmarks/merged_input.h"

#include <optional>
#include <utility>

#ifndef _WIN32
#include <signal.h>
#endif

#include "base/file.h"
#include "pdf/documents.h"

namespace bookmarks {

namespace {

#ifndef _WIN32
// Holds SIGINT and SIGTERM back on this thread while it lives, so that an interruption
// between making a temporary file and guarding it comes only once the guard is there.
class deferInterrupts {
 public:
  deferInterrupts() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &old_);
  }
  ~deferInterrupts() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};
#else
// The console's control handler runs on a thread of its own and cannot be held back.
struct deferInterrupts {};
#endif

}  // namespace

MergedInput MergedInput::Existing(std::string path) {
  MergedInput m;
  m.path_ = std::move(path);
  return m;
}

MergedInput MergedInput::Temporary(std::string path) {
  MergedInput m;
  m.guard_ = std::make_unique<base::RemoveOnInterrupt>(path);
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

  std::optional<MergedInput> guarded;
  {
    [[maybe_unused]] deferInterrupts deferred;
    auto temp = base::CreateTempFile(base::TempDirectory(), "sheetsort-merged-", ".pdf");
    if (!temp) return base::Fail("create temp merged pdf", temp.error());
    // Closed at once: the merge writes the file under its own name.
    guarded.emplace(MergedInput::Temporary(temp->path));
  }
  MergedInput merged = std::move(*guarded);
  if (auto r = pdf::MergeFiles(inputs, merged.path()); !r) {
    return base::Fail("merge input files", r.error());  // `merged` removes the file
  }
  return merged;
}

}  // namespace bookmarks
