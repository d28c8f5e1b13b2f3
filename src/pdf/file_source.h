#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <qpdf/InputSource.hh>

namespace pdf {

/// qpdf's view of an open, seekable C stream that the caller keeps open and closes.
///
/// qpdf's own stdio source asks the system for the position on every tell() and seeks
/// for every object, so reading the page tree of a 10,000-page file costs hundreds of
/// thousands of system calls. This source keeps the position itself and serves reads
/// from a few cached blocks read with positioned reads, which leaves one system call
/// per block of the file that is touched. Never shared between threads.
class FileSource : public InputSource {
 public:
  /// `name` is used in the library's messages; `file` must stay open while the source
  /// lives. Its stdio position is not used and not changed (except on Windows).
  FileSource(std::string name, std::FILE* file);

  /// Reads from `file` from now on (null while the caller has it closed); the position
  /// and the known size stay, the cached blocks are dropped.
  void setFile(std::FILE* file);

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
  /// Reads up to `length` bytes at `offset` from the file; throws QPDFSystemError.
  size_t readAt(qpdf_offset_t offset, char* buffer, size_t length);
  qpdf_offset_t fileSize();

  std::string name_;
  std::FILE* file_;
  qpdf_offset_t pos_ = 0;
  qpdf_offset_t size_ = -1;  ///< found on first use of SEEK_END
  uint64_t clock_ = 0;
  std::array<Block, kBlocks> blocks_;
};

}  // namespace pdf
