#pragma once

#include <string>
#include <string_view>

#include "base/file.h"
#include "base/result.h"

namespace report {

/// Creates the report file at `path` for reading and writing: made if missing, emptied if
/// present. The error names the path: "open out/x.csv: no such file or directory".
base::Result<base::FilePtr> createOutputFile(const std::string& path);

/// Creates the report file at `path` and writes `bytes` into it. A failed write returns
/// "write <path>: <system text>" and leaves the file as far as it was written; an error
/// from closing is not reported.
base::Result<void> writeOutputFile(const std::string& path, std::string_view bytes);

}  // namespace report
