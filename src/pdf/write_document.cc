#include "pdf/write_document.h"

#include <charconv>
#include <utility>

#include <qpdf/QPDFWriter.hh>

#include "base/atomic_output.h"
#include "base/out_of_memory.h"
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

using FileWriter = std::function<base::Result<void>(std::FILE*)>;

FileWriter documentWriter(QPDF& pdf, const std::string& path, const std::string& minVersion,
                          const std::function<void()>& afterWrite) {
  return [&pdf, &path, &minVersion, &afterWrite](std::FILE* file) -> base::Result<void> {
    try {
      QPDFWriter writer(pdf);
      writer.setOutputFile(path.c_str(), file, false);
      // Preserved streams are the same bytes, about nine times faster than decoding and
      // compressing again.
      writer.setStreamDataMode(qpdf_s_preserve);
      writer.setPreserveEncryption(false);
      if (!minVersion.empty()) writer.setMinimumPDFVersion(minVersion);
      writer.write();
      // The library may have read part of the document as damaged for want of memory.
      if (base::OutOfMemory()) return base::Fail("out of memory");
      if (afterWrite) afterWrite();
      return {};
    } catch (...) {
      return base::Fail(CurrentExceptionText());
    }
  };
}

}  // namespace

base::Result<void> WriteDocument(QPDF& pdf, const std::string& path, const std::string& minVersion,
                                 const std::function<void()>& afterWrite) {
  return base::WriteAtomically(path, documentWriter(pdf, path, minVersion, afterWrite));
}

base::Result<base::UnfinishedFile> WriteUnfinishedDocument(QPDF& pdf, const std::string& path,
                                                           const std::string& minVersion) {
  return base::WriteUnfinished(path, documentWriter(pdf, path, minVersion, {}));
}

}  // namespace pdf
