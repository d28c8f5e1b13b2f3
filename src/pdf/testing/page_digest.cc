/*
 * Reduces each page of a PDF to one line of text, so that tests can compare pages as strings.
 * PageDigests opens the file, takes the pages in the order PreparePageList gives them, prints the
 * page keys that are present through resolved() and appends contentDigest(), which runs the
 * content streams through hashInto(). A standard exception on the way ends the whole call without
 * a result, not with a partial list.
 */
#include "pdf/testing/page_digest.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include "base/file.h"
#include "pdf/file_source.h"
#include "pdf/page_list.h"

namespace pdf::testing {
namespace {

// A value with references followed, numbers printed alike however they were written.
std::string resolved(QPDFObjectHandle value, int depth = 0) {
  // Bounds the recursion, which an array containing itself through a reference would otherwise
  // never end; deeper values print as "...".
  if (depth > 4) return "...";
  if (value.isNumber()) {
    // Ten significant digits make 595 and 595.0 both print as 595.
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value.getNumericValue());
    return text;
  }
  if (value.isArray()) {
    std::string out = "[";
    for (QPDFObjectHandle item : value.aitems()) out += " " + resolved(item, depth + 1);
    return out + " ]";
  }
  return value.unparseResolved();
}

void hashInto(uint64_t& h, const std::shared_ptr<Buffer>& data) {
  const unsigned char* p = data->getBuffer();
  for (size_t i = 0; i < data->getSize(); ++i) {
    h ^= p[i];
    h *= 0x100000001b3ULL;
  }
}

std::string contentDigest(QPDFObjectHandle page) {
  QPDFObjectHandle contents = page.getKey("/Contents");
  std::vector<QPDFObjectHandle> streams;
  if (contents.isStream()) streams.push_back(contents);
  if (contents.isArray()) {
    for (QPDFObjectHandle item : contents.aitems()) {
      if (item.isStream()) streams.push_back(item);
    }
  }
  uint64_t h = 0xcbf29ce484222325ULL;
  for (QPDFObjectHandle stream : streams) {
    std::shared_ptr<Buffer> data;
    // Decoding makes the digest independent of how the data was compressed; a stream that cannot
    // be decoded is hashed as stored.
    try {
      data = stream.getStreamData(qpdf_dl_generalized);
    } catch (const std::exception&) {
      data = stream.getRawStreamData();
    }
    hashInto(h, data);
    // Without it the streams "ab", "c" would hash like "a", "bc".
    h ^= 0xff;  // a stream boundary
  }
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return std::to_string(streams.size()) + " streams " + text;
}

}  // namespace

std::optional<std::vector<std::string>> PageDigests(const std::string& path, std::string* error) {
  auto file = base::OpenFile(path, "rb");
  if (!file) {
    if (error) *error = file.error().message;
    return std::nullopt;
  }
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // get() leaves the handle with `file`, which is declared before `pdf` and so is closed after
    // it.
    auto source = std::make_shared<FileSource>(path, file->get());
    pdf.processInputSource(source);
    std::vector<std::string> pages;
    for (QPDFObjectHandle page : PreparePageList(pdf, source)) {
      std::string line;
      for (const char* key :
           {"/MediaBox", "/CropBox", "/TrimBox", "/BleedBox", "/ArtBox", "/Rotate", "/UserUnit"}) {
        QPDFObjectHandle value = page.getKey(key);
        if (value.isNull()) continue;
        // No rotation and a unit of one point are what a page has without the key.
        const std::string k = key;
        // Full turns count as none: 360 and -720 leave a remainder of 0 and are dropped, 90 is
        // kept.
        if (k == "/Rotate" && value.isNumber() &&
            std::fmod(value.getNumericValue(), 360) == 0) {
          continue;
        }
        if (k == "/UserUnit" && value.isNumber() && value.getNumericValue() == 1) continue;
        line += k + " " + resolved(value) + " ";
      }
      pages.push_back(line + "contents " + contentDigest(page));
    }
    return pages;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace pdf::testing
