/*
 * Turns records of text fields into the bytes of an Excel CSV file. A record is formatted as UTF-8
 * into a reused string, collected in a fixed block, converted to Windows-1251 and written to the
 * file. Errors travel back up the same way and are kept in the block buffer, so they may surface
 * several records after the one that caused them, at the latest in Finish.
 */
#include "report/csv_writer.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/text.h"

namespace report {

bool fieldNeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field == "\\.") return true;  // Excel's and other readers' end-of-data marker
  if (field.find_first_of(";\"\r\n") != std::string_view::npos) return true;
  // Only the first character matters here; trailing white space needs no quotes.
  return base::IsWhiteSpace(base::DecodeRune(field).rune);
}

void appendRecord(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(';');
    const std::string& field = fields[i];
    if (!fieldNeedsQuotes(field)) {
      out.append(field);
      continue;
    }
    out.push_back('"');
    for (char c : field) {
      // CR LF in a field stays CR LF, since the CR is dropped and the LF brings its own; a CR
      // without LF vanishes.
      switch (c) {
        case '"': out.append("\"\""); break;
        case '\r': break;  // a line break inside a field is always written as CR LF
        case '\n': out.append("\r\n"); break;
        default: out.push_back(c);
      }
    }
    out.push_back('"');
  }
  out.append("\r\n");
}

BlockBuffer::BlockBuffer(ByteSink sink) : sink_(std::move(sink)) {}

base::Result<void> BlockBuffer::pass(std::string_view bytes) {
  auto r = sink_(bytes);
  if (!r) error_ = r.error();
  return r;
}

base::Result<void> BlockBuffer::Write(std::string_view bytes) {
  if (error_) return std::unexpected(*error_);
  while (!bytes.empty()) {
    // Takes what still fits: with 4000 bytes held, a write of 100 passes on a block after 96 and
    // keeps 4.
    std::size_t n = std::min(bytes.size(), block_.size() - len_);
    std::copy_n(bytes.data(), n, block_.data() + len_);
    len_ += n;
    bytes.remove_prefix(n);
    if (len_ == block_.size()) {
      // Emptied before the sink is called; on failure the block and the rest of `bytes` are
      // dropped, and the kept error refuses further writes.
      len_ = 0;
      if (auto r = pass(std::string_view(block_.data(), block_.size())); !r) return r;
    }
  }
  return {};
}

base::Result<void> BlockBuffer::Flush() {
  if (error_) return std::unexpected(*error_);
  if (len_ == 0) return {};
  std::size_t n = len_;
  len_ = 0;
  return pass(std::string_view(block_.data(), n));
}

ExcelCSVWriter::ExcelCSVWriter(std::FILE* file)
    : file_(file),
      converter_([this](std::string_view bytes) -> base::Result<void> {
        // Flushed at once so that a full disk is seen here and not at close.
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
            std::fflush(file_) != 0) {
          // stdio may fail without setting errno. It was cleared before the write, so a stale
          // value is not reported and EIO stands in.
          int err = errno != 0 ? errno : EIO;
          return std::unexpected(base::SystemError(err));
        }
        return {};
      }),
      buffer_([this](std::string_view bytes) { return converter_.Write(bytes); }) {}

void ExcelCSVWriter::WriteRecord(const std::vector<std::string>& fields) {
  record_.clear();
  appendRecord(record_, fields);
  (void)buffer_.Write(record_);  // kept by the buffer and returned by Finish
}

base::Result<void> ExcelCSVWriter::Finish() {
  // The buffer goes first: the converter can judge whether the text ended inside a character only
  // after it has received the last bytes.
  if (auto r = buffer_.Flush(); !r) return r;
  return converter_.Finish();
}

base::Result<std::unique_ptr<ExcelCSVWriter>> newExcelCSVWriter(std::FILE* file) {
  auto w = std::make_unique<ExcelCSVWriter>(file);
  if (auto r = w->buffer_.Write("sep=;\r\n"); !r) return std::unexpected(r.error());
  return w;
}

}  // namespace report
