/*
 * Passes finished report bytes to an atomic write, after a check that refuses a path held by
 * another.
 */
#include "report/output_file.h"

#include <cerrno>
#include <cstdio>

#include "base/atomic_output.h"
#include "base/error.h"

namespace report {

base::Result<void> writeOutputFile(const std::string& path, std::string_view bytes) {
  if (auto free = base::RefuseIfHeldByAnother(path); !free) return free;
  return base::WriteAtomically(path, [&](std::FILE* file) -> base::Result<void> {
    // Cleared so that a short write which sets no errno reports EIO, not a stale code.
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
      return std::unexpected(base::SystemError(errno != 0 ? errno : EIO));
    }
    return {};
  });
}

}  // namespace report
