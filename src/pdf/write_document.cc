#include "pdf/write_document.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <utility>

#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFWriter.hh>

#include "base/atomic_output.h"
#include "base/out_of_memory.h"
#include "base/text.h"
#include "pdf/library_error.h"

namespace pdf {
namespace {

std::pair<int, int> versionNumbers(const std::string& v) {
  int major = 0, minor = 0;
  const char* end = v.data() + v.size();
  auto r = std::from_chars(v.data(), end, major);
  if (r.ec == std::errc() && r.ptr != end && *r.ptr == '.') std::from_chars(r.ptr + 1, end, minor);
  return {major, minor};
}

}  // namespace

std::string HigherVersion(const std::string& a, const std::string& b) {
  return versionNumbers(b) > versionNumbers(a) ? b : a;
}

namespace {

// The library's own file pipeline writes the rest again after a short write, and the C
// library has by then dropped its buffer: the bytes are lost and the error with them. This
// one keeps the first failure with the system's reason and takes nothing after it. It
// throws nothing: the library finishes pipelines from destructors, where a throw would
// end the program.
class FilePipeline : public Pipeline {
 public:
  explicit FilePipeline(std::FILE* file) : Pipeline("output file", nullptr), file_(file) {}
  void write(unsigned char const* data, size_t len) override {
    if (err_ != 0 || len == 0) return;
    errno = 0;
    if (std::fwrite(data, 1, len, file_) != len) err_ = errno != 0 ? errno : EIO;
  }
  void finish() override {
    if (err_ != 0) return;
    errno = 0;
    if (std::fflush(file_) != 0) err_ = errno != 0 ? errno : EIO;
  }
  /// The system's error number of the first failed write, 0 when none failed.
  int error() const { return err_; }

 private:
  std::FILE* file_;
  int err_ = 0;
};

using FileWriter = std::function<base::Result<void>(std::FILE*)>;

FileWriter documentWriter(QPDF& pdf, const std::string& minVersion, const AfterWrite& afterWrite) {
  return [&pdf, &minVersion, &afterWrite](std::FILE* file) -> base::Result<void> {
    FilePipeline out(file);
    try {
      QPDFWriter writer(pdf);
      writer.setOutputPipeline(&out);
      // Preserved streams are the same bytes, about nine times faster than decoding and
      // compressing again.
      writer.setStreamDataMode(qpdf_s_preserve);
      writer.setPreserveEncryption(false);
      if (!minVersion.empty()) writer.setMinimumPDFVersion(minVersion);
      writer.write();
      // The library may have read part of the document as damaged for want of memory.
      if (base::OutOfMemory()) return base::Fail("out of memory");
      base::Result<void> after = afterWrite ? afterWrite() : base::Result<void>{};
      // The file's own failure comes first: what failed after it may be its consequence.
      if (out.error() != 0) return std::unexpected(base::SystemError(out.error()));
      return after;
    } catch (...) {
      if (out.error() != 0) return std::unexpected(base::SystemError(out.error()));
      return base::Fail(CurrentExceptionText());
    }
  };
}

}  // namespace

base::Result<void> WriteDocument(QPDF& pdf, const std::string& path, const std::string& minVersion,
                                 const AfterWrite& afterWrite) {
  return base::WriteAtomically(path, documentWriter(pdf, minVersion, afterWrite));
}

base::Result<void> WriteDocumentToFile(QPDF& pdf, std::FILE* file, const std::string& name,
                                       const std::string& minVersion,
                                       const AfterWrite& afterWrite) {
  auto written = documentWriter(pdf, minVersion, afterWrite)(file);
  if (!written && std::ferror(file) != 0) {
    return std::unexpected(base::Wrap("write " + base::Quote(name), written.error()));
  }
  if (!written) return written;
  errno = 0;
  if (std::fflush(file) != 0 || std::ferror(file) != 0) {
    return std::unexpected(
        base::Wrap("write " + base::Quote(name), base::SystemError(errno != 0 ? errno : EIO)));
  }
  return {};
}

base::Result<base::UnfinishedFile> WriteUnfinishedDocument(QPDF& pdf, const std::string& path,
                                                           const std::string& minVersion) {
  return base::WriteUnfinished(path, documentWriter(pdf, minVersion, {}));
}

}  // namespace pdf
