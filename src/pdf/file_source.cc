/*
 * Feeds the PDF library bytes from a C file handle and stops once the file differs from what was
 * first opened. Small reads and the search for line ends go through a few cached blocks, large
 * reads go past them, and both end in readAt, which keeps them within the recorded size. The
 * handle may be taken away and set again between reads, and each new one is compared with the
 * first stamp. A difference sticks: later reads from the file and questions about its size throw.
 */
#include "pdf/file_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <stdexcept>

#include <qpdf/QPDFSystemError.hh>

#ifdef _WIN32
#include <stdio.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pdf {

FileSource::FileSource(std::string name, std::FILE* file) : name_(std::move(name)), file_(file) {
  if (file_ != nullptr) noteOpened();
}

// Takes a stamp made earlier, so the size is known even with a null file, and a handle given now
// or later must match that stamp.
FileSource::FileSource(std::string name, std::FILE* file, const base::FileStamp& first)
    : name_(std::move(name)), file_(file), size_(first.Size), stamped_(true), opened_(first) {
  if (file_ != nullptr) noteOpened();
}

// The read position survives the change of handle, while every cached block is dropped so that no
// bytes read through the old handle are served for the new one.
void FileSource::setFile(std::FILE* file) {
  file_ = file;
  for (Block& b : blocks_) {
    b.start = -1;
    // A closed file keeps no buffers: a merge may hold hundreds of them.
    if (file == nullptr) std::vector<char>().swap(b.data);
  }
  if (file_ != nullptr) noteOpened();
}

void FileSource::noteOpened() {
  auto stamp = base::StampOf(file_);
  if (!stamp) return;  // the size is then asked for when needed, and reads are not bounded
  if (!stamped_) {
    stamped_ = true;
    opened_ = *stamp;
    size_ = stamp->Size;
  } else if (*stamp != opened_) {
    changed_ = true;  // the next read throws
  }
}

void FileSource::changed() {
  changed_ = true;
  throw std::runtime_error(base::InputChangedError(name_).message);
}

// With no handle set, the path is stamped instead, and a path that cannot be stamped counts as
// changed. Without a first stamp there is nothing to compare, and the check succeeds.
base::Result<void> FileSource::CheckUnchanged() {
  if (!changed_ && stamped_ && file_ != nullptr) {
    if (auto same = base::CheckUnchanged(name_, file_, opened_); !same) changed_ = true;
  } else if (!changed_ && stamped_) {
    auto named = base::StampOfPath(name_);
    if (!named || *named != opened_) changed_ = true;
  }
  if (changed_) return std::unexpected(base::InputChangedError(name_));
  return {};
}

const std::string& FileSource::getName() const { return name_; }

qpdf_offset_t FileSource::tell() { return pos_; }

void FileSource::rewind() { pos_ = 0; }

// The character is ignored, since stepping back makes the next read fetch it from the file again.
void FileSource::unreadCh(char) {
  if (pos_ > 0) --pos_;
}

void FileSource::seek(qpdf_offset_t offset, int whence) {
  qpdf_offset_t base = 0;
  if (whence == SEEK_CUR) base = pos_;
  if (whence == SEEK_END) base = fileSize();
  // Only a target before the start is refused: from the end of a 100-byte file, -100 lands on 0
  // and -101 throws. A position past the end is accepted, and reads there return 0.
  if (offset < -base) throw QPDFSystemError(name_ + ": seek", EINVAL);
  pos_ = base + offset;
}

size_t FileSource::read(char* buffer, size_t length) {
  last_offset = pos_;
  size_t done = 0;
  if (length >= kBlockSize) {
    // Large reads (stream data) go straight to the caller's buffer.
    done = readAt(pos_, buffer, length);
  } else {
    // Each pass copies what one block can give, so a read across a block boundary takes another
    // pass.
    while (done < length) {
      const Block& b = blockAt(pos_ + static_cast<qpdf_offset_t>(done));
      size_t skip = static_cast<size_t>(pos_ + static_cast<qpdf_offset_t>(done) - b.start);
      if (skip >= b.size) break;  // end of the file
      size_t n = std::min(length - done, b.size - skip);
      std::memcpy(buffer + done, b.data.data() + skip, n);
      done += n;
    }
  }
  pos_ += static_cast<qpdf_offset_t>(done);
  return done;
}

qpdf_offset_t FileSource::findAndSkipNextEOL() {
  // The offset of the next end-of-line character; the position is left after the run of
  // CR and LF characters that starts there (or at the end of the file when there is none).
  for (;;) {
    const Block& b = blockAt(pos_);
    size_t skip = static_cast<size_t>(pos_ - b.start);
    if (skip >= b.size) return pos_;
    const char* begin = b.data.data() + skip;
    const char* end = b.data.data() + b.size;
    const char* eol = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
    pos_ += eol - begin;
    // No line end in this block: the position is now at the block's end, so the next pass looks in
    // the following block or returns at the end of the file.
    if (eol == end) continue;
    qpdf_offset_t result = pos_;
    char ch = 0;
    // These reads may reuse the buffer behind `b`, so the result is taken first and the pointers
    // are not used again. For CR LF at 10 and 11, 10 is returned and the position ends at 12.
    while (read(&ch, 1) == 1) {
      if (ch != '\r' && ch != '\n') {
        unreadCh(ch);
        break;
      }
    }
    return result;
  }
}

// Replaces the least recently used block on a miss. The returned reference holds only until the
// next call, which may refill that block.
const FileSource::Block& FileSource::blockAt(qpdf_offset_t offset) {
  qpdf_offset_t start = offset - offset % static_cast<qpdf_offset_t>(kBlockSize);
  Block* victim = &blocks_[0];
  for (Block& b : blocks_) {
    if (b.start == start) {
      b.used = ++clock_;
      return b;
    }
    if (b.used < victim->used) victim = &b;
  }
  victim->data.resize(kBlockSize);
  victim->start = -1;  // stays empty if the read throws
  victim->size = readAt(start, victim->data.data(), kBlockSize);
  victim->start = start;
  victim->used = ++clock_;
  return *victim;
}

size_t FileSource::readAt(qpdf_offset_t offset, char* buffer, size_t length) {
  if (changed_) changed();
  // The file is read as it was opened: nothing beyond its size then, and all of it.
  if (stamped_) {
    if (offset >= size_) return 0;
    // With a size of 100, 50 bytes asked for at 90 become 10.
    length = static_cast<size_t>(std::min<qpdf_offset_t>(static_cast<qpdf_offset_t>(length),
                                                         size_ - offset));
  }
  const size_t got = readFile(offset, buffer, length);
  // The length was already cut to the recorded size, so a short read means the file has shrunk.
  if (stamped_ && got < length) changed();
  return got;
}

size_t FileSource::readFile(qpdf_offset_t offset, char* buffer, size_t length) {
#ifdef _WIN32
  if (_fseeki64(file_, offset, SEEK_SET) != 0) throw QPDFSystemError(name_ + ": seek", errno);
  size_t n = std::fread(buffer, 1, length, file_);
  if (n < length && std::ferror(file_)) throw QPDFSystemError(name_ + ": read", errno);
  return n;
#else
  int fd = fileno(file_);
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd, buffer + done, length - done,
                        static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0) {
      // A signal arrived before any byte was read, so the same range is asked for again.
      if (errno == EINTR) continue;
      throw QPDFSystemError(name_ + ": read", errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
#endif
}

qpdf_offset_t FileSource::fileSize() {
  if (changed_) changed();
  if (size_ >= 0) return size_;
#ifdef _WIN32
  // Moving the handle's own position is harmless, because readFile seeks before each read and the
  // logical position is kept in pos_.
  if (_fseeki64(file_, 0, SEEK_END) != 0) throw QPDFSystemError(name_ + ": seek", errno);
  size_ = _ftelli64(file_);
  if (size_ < 0) throw QPDFSystemError(name_ + ": seek", errno);
#else
  struct stat st;
  if (::fstat(fileno(file_), &st) != 0) throw QPDFSystemError(name_ + ": stat", errno);
  size_ = static_cast<qpdf_offset_t>(st.st_size);
#endif
  return size_;
}

}  // namespace pdf
