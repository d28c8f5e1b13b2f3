#include "split/copy_file.h"

#include <cerrno>
#include <cstdio>

#ifdef __linux__
#include <unistd.h>
#endif

#include "base/atomic_output.h"
#include "base/file.h"
#include "base/file_stamp.h"
#include "base/text.h"

namespace split {
namespace {

base::Result<void> copyStream(std::FILE* in, std::FILE* out) {
  char buf[1 << 16];
  for (;;) {
    std::size_t n = std::fread(buf, 1, sizeof buf, in);
    if (n > 0 && std::fwrite(buf, 1, n, out) != n) {
      return std::unexpected(base::SystemError(errno));
    }
    if (n < sizeof buf) {
      if (std::ferror(in)) return std::unexpected(base::SystemError(errno));
      return {};
    }
  }
}

#ifdef __linux__
// Lets the kernel copy between the two files (no trip through user space; a reflink on
// file systems that share blocks). False when nothing was copied and the caller should
// copy by hand (another file system on an old kernel, a device, a pipe).
base::Result<bool> copyInKernel(std::FILE* in, std::FILE* out) {
  const int from = fileno(in);
  const int to = fileno(out);
  bool copied = false;
  for (;;) {
    ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n > 0) {
      copied = true;
      continue;
    }
    if (n == 0) return true;
    if (errno == EINTR) continue;
    if (!copied) return false;
    return std::unexpected(base::SystemError(errno));
  }
}
#endif

}  // namespace

base::Result<void> copyFile(const std::string& srcPath, const std::string& dstPath) {
  auto in = base::OpenFile(srcPath, "rb");
  if (!in) return base::Fail("open " + srcPath, in.error());
  // A copy of a file that changed while it was copied may be neither the old file nor the
  // new one: it is not put in place.
  auto opened = base::StampOf(in->get());
  if (!opened) return base::Fail("open " + srcPath, opened.error());
  return base::WriteAtomically(dstPath, [&](std::FILE* out) -> base::Result<void> {
    auto copied = [&]() -> base::Result<void> {
#ifdef __linux__
      auto fast = copyInKernel(in->get(), out);
      // Written past the stream, so its error flag does not tell: named here.
      if (!fast) return base::Fail("write " + base::Quote(dstPath), fast.error());
      if (*fast) return {};
#endif
      return copyStream(in->get(), out);
    }();
    if (auto same = base::CheckUnchanged(srcPath, in->get(), *opened); !same) return same;
    return copied;
  });
}

}  // namespace split
