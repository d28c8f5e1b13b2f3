#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "base/result.h"

namespace base {

/// Writes the file `path` so that it appears under that name only when complete: `write`
/// fills a temporary file in the same folder (so the rename never crosses volumes), which
/// is flushed to stable storage and renamed over `path`. On any failure the temporary file
/// is removed and an existing `path` is left as it was. A `path` that exists and is not a
/// regular file (a device such as /dev/null, a pipe) is opened and written directly.
/// While the temporary file exists, an interruption (SIGINT/SIGTERM, Ctrl+C) removes it.
/// Error text: the system's message, or the error `write` returned.
Result<void> WriteAtomically(const std::string& path,
                             const std::function<Result<void>(std::FILE*)>& write);

}  // namespace base
