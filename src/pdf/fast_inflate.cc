#include "pdf/fast_inflate.h"

#include <algorithm>
#include <memory>

#include <libdeflate.h>
#include <qpdf/Buffer.hh>

namespace pdf {
namespace {

struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// A decompressor is about 10 KB of tables, made once per thread (each thread reads its
// own documents).
libdeflate_decompressor* threadDecompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(
      libdeflate_alloc_decompressor());
  return decompressor.get();
}

// A content stream commonly shrinks to a fifth of its size or less; room for eight times
// the raw data seldom needs a second try.
constexpr size_t kFirstGuess = 8;

bool flateAlone(QPDFObjectHandle dict) {
  QPDFObjectHandle filter = dict.getKey("/Filter");
  if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
  if (!filter.isNameAndEquals("/FlateDecode")) return false;
  QPDFObjectHandle parms = dict.getKey("/DecodeParms");
  if (parms.isArray() && parms.getArrayNItems() == 1) parms = parms.getArrayItem(0);
  return parms.isNull();
}

}  // namespace

std::optional<std::string> InflateFlateAlone(QPDFObjectHandle stream, size_t most) {
  if (!flateAlone(stream.getDict())) return std::nullopt;
  libdeflate_decompressor* decompressor = threadDecompressor();
  if (decompressor == nullptr) return std::nullopt;
  std::shared_ptr<Buffer> raw = stream.getRawStreamData();
  size_t room = std::min(std::max<size_t>(raw->getSize() * kFirstGuess, 4096), most);
  std::string text;
  for (;;) {
    libdeflate_result result = LIBDEFLATE_BAD_DATA;
    // Filled by the inflate itself, never cleared first. A fresh string each try: one
    // grown in place may be handed more room than asked, and `most` would not hold.
    std::string attempt;
    attempt.resize_and_overwrite(room, [&](char* out, size_t size) {
      size_t written = 0;
      result = libdeflate_zlib_decompress(decompressor, raw->getBuffer(), raw->getSize(), out,
                                          std::min(size, room), &written);
      return result == LIBDEFLATE_SUCCESS ? written : 0;
    });
    if (result == LIBDEFLATE_SUCCESS) {
      text = std::move(attempt);
      break;
    }
    if (result != LIBDEFLATE_INSUFFICIENT_SPACE || room >= most) return std::nullopt;
    room = std::min(room * 4, most);
  }
  // Room far beyond the data is handed back rather than held while the page is read.
  if (text.capacity() > 2 * text.size() + 65536) text.shrink_to_fit();
  return text;
}

}  // namespace pdf
