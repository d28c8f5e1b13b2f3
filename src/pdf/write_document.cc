#include "pdf/write_document.h"

#include <charconv>
#include <utility>

#include <qpdf/QPDFWriter.hh>

#include "base/atomic_output.h"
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

base::Result<void> WriteDocument(QPDF& pdf, const std::string& path, const std::string& minVersion) {
  return base::WriteAtomically(path, [&](std::FILE* file) -> base::Result<void> {
    try {
      QPDFWriter writer(pdf);
      writer.setOutputFile(path.c_str(), file, false);
      // Preserved streams are the same bytes, about nine times faster than decoding and
      // compressing again.
      writer.setStreamDataMode(qpdf_s_preserve);
      writer.setPreserveEncryption(false);
      if (!minVersion.empty()) writer.setMinimumPDFVersion(minVersion);
      writer.write();
      return {};
    } catch (...) {
      return base::Fail(CurrentExceptionText());
    }
  });
}

}  // namespace pdf
