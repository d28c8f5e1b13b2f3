#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "base/result.h"

namespace base {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

/// An open C stream that is closed when the pointer goes away (a close error is not seen;
/// callers that must know whether buffered data reached the disk call std::fclose themselves
/// on release()).
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

/// Opens `path`, a UTF-8 file name, with the std::fopen `mode` ("rb", "wb", "w+b", ...).
/// The error text is the system's message alone ("no such file or directory"); the caller
/// adds its own context.
Result<FilePtr> OpenFile(const std::string& path, const char* mode);

}  // namespace base
