#pragma once

#include <cstdio>
#include <list>
#include <string>

#include <qpdf/InputSource.hh>

#include "base/file.h"
#include "pdf/file_source.h"

namespace pdf {

class ShelvedFile;

/// Keeps at most `limit` of its files open: the ones used last. A merge of any number of
/// inputs then stays within a small number of open files, while an input being read
/// stays open across reads (opening and closing around every read, as the library's own
/// closed-file source does, costs a system call or more per object). One thread only.
class FileShelf {
 public:
  explicit FileShelf(size_t limit) : limit_(limit) {}

  /// Marks `file` as just used and closes the file used longest ago when over the limit.
  void Use(ShelvedFile* file);
  /// Forgets `file` (it is going away).
  void Forget(ShelvedFile* file);
  /// Closes every file (Windows renames no file over one that is open).
  void CloseAll();

 private:
  size_t limit_;
  std::list<ShelvedFile*> open_;  ///< most recently used first
};

/// A file the library reads through FileSource's cached blocks, opened when read and
/// closed when its shelf needs room.
class ShelvedFile : public InputSource {
 public:
  ShelvedFile(std::string path, FileShelf& shelf);
  ~ShelvedFile() override;

  qpdf_offset_t findAndSkipNextEOL() override;
  const std::string& getName() const override;
  qpdf_offset_t tell() override;
  void seek(qpdf_offset_t offset, int whence) override;
  void rewind() override;
  size_t read(char* buffer, size_t length) override;
  void unreadCh(char ch) override;

  /// FileSource::CheckUnchanged of the file, open or not.
  base::Result<void> CheckUnchanged() { return source_.CheckUnchanged(); }

 private:
  friend class FileShelf;
  /// Opens the file when it is closed; throws QPDFSystemError.
  FileSource& open();
  void close();

  std::string path_;
  FileShelf& shelf_;
  base::FilePtr file_;
  FileSource source_;
};

}  // namespace pdf
