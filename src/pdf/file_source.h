#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <qpdf/InputSource.hh>

#include "base/file_stamp.h"
#include "base/result.h"

namespace pdf {

/// qpdf's view of an open, seekable C stream that the caller keeps open and closes.
///
/// qpdf's own stdio source asks the system for the position on every tell() and seeks
/// for every object, so reading the page tree of a 10,000-page file costs hundreds of
/// thousands of system calls. This source keeps the position itself and serves reads
/// from a few cached blocks read with positioned reads, which leaves one system call
/// per block of the file that is touched. Never shared between threads.
///
/// The file is read as it was when first opened: its size then bounds every read, and a
/// read that comes back shorter (the file was truncated meanwhile) throws and marks the
/// source changed, as does a file opened again (setFile) that is no longer the same. A
/// changed source throws on every further read, so that nothing loops on a file whose end
/// moved; the library turns some of these throws into warnings, so the owner asks
/// CheckUnchanged when it is done with the file.
class FileSource : public InputSource {
 public:
  /// `name` is the file's path, used in messages and to tell whether it was replaced;
  /// `file` must stay open while the source lives. Its stdio position is not used and not
  /// changed (except on Windows).
  FileSource(std::string name, std::FILE* file);

  /// A source over a file opened again, which must still be the one stamped `first` when
  /// it was first opened (by another source): otherwise it counts as changed.
  FileSource(std::string name, std::FILE* file, const base::FileStamp& first);

  /// The stamp taken when the file was first opened, if one could be taken.
  const base::FileStamp* FirstStamp() const { return stamped_ ? &opened_ : nullptr; }

  /// Reads from `file` from now on (null while the caller has it closed); the position
  /// and the known size stay, the cached blocks are dropped.
  void setFile(std::FILE* file);

  /// Error "input %q changed while it was read" (base::InputChangedError) when a read came
  /// short, or the file differs now from when it was first opened (size, modification time,
  /// or the path naming another file). With no file open, the path is compared.
  base::Result<void> CheckUnchanged();

  qpdf_offset_t findAndSkipNextEOL() override;
  const std::string& getName() const override;
  qpdf_offset_t tell() override;
  void seek(qpdf_offset_t offset, int whence) override;
  void rewind() override;
  size_t read(char* buffer, size_t length) override;
  void unreadCh(char ch) override;

 private:
  static constexpr size_t kBlockSize = 64 * 1024;
  static constexpr size_t kBlocks = 4;

  struct Block {
    qpdf_offset_t start = -1;  ///< file offset of the first byte; -1 when empty
    size_t size = 0;           ///< bytes held (less than kBlockSize at the end of the file)
    uint64_t used = 0;         ///< last use, for replacing the least recently used block
    std::vector<char> data;
  };

  /// The cached block that holds `offset`, reading it when needed.
  const Block& blockAt(qpdf_offset_t offset);
  /// Reads up to `length` bytes at `offset` as the file was opened; throws QPDFSystemError,
  /// or std::runtime_error with InputChangedError's text when the file came short.
  size_t readAt(qpdf_offset_t offset, char* buffer, size_t length);
  /// Reads up to `length` bytes at `offset` from the file as it is now.
  size_t readFile(qpdf_offset_t offset, char* buffer, size_t length);
  qpdf_offset_t fileSize();
  /// Stamps the file on its first opening, compares it on a later one.
  void noteOpened();
  /// Marks the source changed and throws.
  [[noreturn]] void changed();

  std::string name_;
  std::FILE* file_;
  qpdf_offset_t pos_ = 0;
  qpdf_offset_t size_ = -1;  ///< at the first opening (-1 until known)
  bool stamped_ = false;
  base::FileStamp opened_;
  bool changed_ = false;
  uint64_t clock_ = 0;
  std::array<Block, kBlocks> blocks_;
};

/// `result`, unless the file of `source` changed under its reader: then the change, which
/// explains whatever else went wrong.
template <class T>
base::Result<T> UnlessChanged(FileSource& source, base::Result<T> result) {
  if (auto same = source.CheckUnchanged(); !same) return std::unexpected(std::move(same.error()));
  return result;
}

}  // namespace pdf
