#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "report/cp1251.h"

namespace report {

// The CSV reports are written for Excel: a "sep=;" line first, fields joined by ";",
// records ended by CR LF, text in Windows-1251 without a byte order mark. The chain from
// the row writers down to the file is
//
//   record writer -> 4096-byte buffer (keeps the first error) -> CP1251Converter -> file
//
// so a report of any size is written with fixed memory beyond the rows being formatted,
// and a failure anywhere leaves the file holding exactly the bytes converted before it.

/// Whether `field` must be enclosed in double quotes: it is not empty and holds ";", a
/// double quote, CR or LF, or starts with a Unicode White_Space character, or is exactly
/// "\." (backslash, full stop).
bool fieldNeedsQuotes(std::string_view field);

/// Appends one record: the fields joined by ";", quoted where needed (inside quotes a
/// double quote is doubled, CR is dropped and LF becomes CR LF), ended by CR LF. A record
/// without fields is CR LF alone.
void appendRecord(std::string& out, const std::vector<std::string>& fields);

/// The buffer stage: collects bytes in one 4096-byte block and passes full blocks to its
/// sink. The first error it meets is kept and every later write or flush returns it.
class BlockBuffer {
 public:
  static constexpr std::size_t kBlockSize = 4096;

  explicit BlockBuffer(ByteSink sink);

  base::Result<void> Write(std::string_view bytes);
  /// Passes the bytes collected so far to the sink.
  base::Result<void> Flush();
  /// The first error met, if any.
  const std::optional<base::Error>& error() const { return error_; }

 private:
  base::Result<void> pass(std::string_view bytes);

  ByteSink sink_;
  std::array<char, kBlockSize> block_{};
  std::size_t len_ = 0;
  std::optional<base::Error> error_;
};

/// The whole chain over one open output file. Not copyable or movable: the stages refer
/// to each other. The file stays owned by the caller, who closes it after Finish.
class ExcelCSVWriter {
 public:
  explicit ExcelCSVWriter(std::FILE* file);
  ExcelCSVWriter(const ExcelCSVWriter&) = delete;
  ExcelCSVWriter& operator=(const ExcelCSVWriter&) = delete;

  /// Writes one record. A failure is kept in the buffer, refuses every later record and
  /// comes back from Finish, so row writers need not look at each call.
  void WriteRecord(const std::vector<std::string>& fields);

  /// Flushes the buffer and returns the first error of the chain: the converter's
  /// "encoding: ..." error, or the system's text alone for a failed write of the file
  /// (whose owner names the file).
  base::Result<void> Finish();

  /// The first error met so far, if any.
  const std::optional<base::Error>& error() const { return buffer_.error(); }

 private:
  friend base::Result<std::unique_ptr<ExcelCSVWriter>> newExcelCSVWriter(std::FILE* file);

  std::FILE* file_;
  CP1251Converter converter_;
  BlockBuffer buffer_;
  std::string record_;  // reused for every record
};

/// Builds the chain over `file`, open and empty, and writes the separator line "sep=;"
/// into the buffer. Nothing reaches the file before the first full block or Finish.
base::Result<std::unique_ptr<ExcelCSVWriter>> newExcelCSVWriter(std::FILE* file);

}  // namespace report
