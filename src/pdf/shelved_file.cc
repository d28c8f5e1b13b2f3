/*
 * Lets a reader go through many files while few stay open. Reads, line-end scans and seeks from
 * the end go through open(), which reopens the file if needed and reports it to the shelf; the
 * shelf then closes the least recently used. Other position calls go straight to source_ and open
 * nothing.
 */
#include "pdf/shelved_file.h"

#include <stdexcept>
#include <utility>

namespace pdf {

void FileShelf::Use(ShelvedFile* file) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (*it == file) {
      open_.splice(open_.begin(), open_, it);
      return;
    }
  }
  open_.push_front(file);
  // With a limit of 2 and B, A listed, using C gives C, B, A; A is closed and dropped.
  while (open_.size() > limit_) {
    open_.back()->close();
    open_.pop_back();
  }
}

void FileShelf::Forget(ShelvedFile* file) { open_.remove(file); }

void FileShelf::CloseAll() {
  for (ShelvedFile* file : open_) file->close();
  open_.clear();
}

ShelvedFile::ShelvedFile(std::string path, FileShelf& shelf)
    : path_(std::move(path)), shelf_(shelf), source_(path_, nullptr) {}

// The shelf holds raw pointers, so it must outlive its files.
ShelvedFile::~ShelvedFile() { shelf_.Forget(this); }

FileSource& ShelvedFile::open() {
  if (!file_) {
    auto file = base::OpenFile(path_, "rb");
    if (!file) throw std::runtime_error(file.error().message);
    file_ = std::move(*file);
    source_.setFile(file_.get());
  }
  shelf_.Use(this);
  return source_;
}

void ShelvedFile::close() {
  // Detached first, so source_ never points to a freed handle.
  source_.setFile(nullptr);
  file_.reset();
}

qpdf_offset_t ShelvedFile::findAndSkipNextEOL() { return open().findAndSkipNextEOL(); }
const std::string& ShelvedFile::getName() const { return path_; }
qpdf_offset_t ShelvedFile::tell() { return source_.tell(); }
void ShelvedFile::seek(qpdf_offset_t offset, int whence) {
  // Only SEEK_END needs the file (for its size).
  if (whence == SEEK_END) {
    open().seek(offset, whence);
  } else {
    source_.seek(offset, whence);
  }
}
void ShelvedFile::rewind() { source_.rewind(); }
size_t ShelvedFile::read(char* buffer, size_t length) {
  const size_t n = open().read(buffer, length);
  // Callers ask this object for the last offset, not source_, so it is copied.
  last_offset = source_.getLastOffset();
  return n;
}
void ShelvedFile::unreadCh(char ch) { source_.unreadCh(ch); }

}  // namespace pdf
