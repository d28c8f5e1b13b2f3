#include "report/output_file.h"

#include <cerrno>
#include <cstdio>

namespace report {

base::Result<base::FilePtr> createOutputFile(const std::string& path) {
  auto file = base::OpenFile(path, "w+b");
  if (!file) return base::Fail("open " + path, file.error());
  return file;
}

base::Result<void> writeOutputFile(const std::string& path, std::string_view bytes) {
  auto file = createOutputFile(path);
  if (!file) return std::unexpected(file.error());
  errno = 0;
  // Flushed before the close so that a failed write is seen; the close's own error is not.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file->get()) != bytes.size() ||
      std::fflush(file->get()) != 0) {
    return base::Fail("write " + path, base::SystemError(errno != 0 ? errno : EIO));
  }
  return {};
}

}  // namespace report
