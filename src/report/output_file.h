#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace report {

/// Writes the report `bytes` to `path` through base::WriteAtomically: the file is complete
/// under its name or not there, and a previous report stays as it was when the write
/// fails; a device or pipe is written directly. Errors name the path as WriteAtomically's
/// do: "create \"out/x.csv\": no such file or directory", "write \"x.csv\": ...".
base::Result<void> writeOutputFile(const std::string& path, std::string_view bytes);

}  // namespace report
