#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include <qpdf/QPDF.hh>

#include "base/atomic_output.h"
#include "base/result.h"

namespace pdf {

/// Writes `pdf` to `path` through base::WriteAtomically: stream data copied as it is (no
/// decoding, no recompression), no deterministic ID, no linearization, unencrypted, and a
/// PDF version of at least `minVersion` ("1.7"; empty for none). The files `pdf` copied
/// objects from must still be readable: their stream data is read from them here (the
/// documents themselves may be gone).
/// `afterWrite`, if given, runs once the document is written and before it is renamed into
/// place: the moment to check that the inputs the write read did not change meanwhile, and
/// to close an input that the output replaces (Windows renames nothing over an open file).
/// Its error ends the write (nothing is renamed). Error text: the library's or the system's
/// message.
using AfterWrite = std::function<base::Result<void>()>;
base::Result<void> WriteDocument(QPDF& pdf, const std::string& path, const std::string& minVersion,
                                 const AfterWrite& afterWrite = {});

/// Writes `pdf` as WriteDocument does into the open `file` and hands the data to the
/// system; nothing is flushed to stable storage or renamed. A failure of the file reads
/// "write %q: %w" with `name`.
base::Result<void> WriteDocumentToFile(QPDF& pdf, std::FILE* file, const std::string& name,
                                       const std::string& minVersion,
                                       const AfterWrite& afterWrite = {});

/// WriteDocument up to base::WriteUnfinished: the file still has to be finished.
base::Result<base::UnfinishedFile> WriteUnfinishedDocument(QPDF& pdf, const std::string& path,
                                                           const std::string& minVersion);

/// The higher of two PDF versions ("1.4", "1.7", "2.0"); an empty text counts as lowest.
std::string HigherVersion(const std::string& a, const std::string& b);

}  // namespace pdf
