#pragma once

#include <string>

#include "base/result.h"

namespace split {

/// Copies the file `srcPath` byte for byte to `dstPath`. The copy is written beside
/// `dstPath` and renamed into place only when complete and on stable storage, so an
/// existing `dstPath` (longer or not) ends up holding exactly the source's bytes or is
/// left as it was; a `dstPath` that is a device or a pipe is written directly.
/// Errors: "open <srcPath>: <system text>", or the error of writing the copy.
base::Result<void> copyFile(const std::string& srcPath, const std::string& dstPath);

}  // namespace split
