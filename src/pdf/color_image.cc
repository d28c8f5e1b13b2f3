#include "pdf/color_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>

#include "pdf/color_jpeg.h"

namespace pdf {

namespace {

// Thrown by the sample reader once the verdict is certain, to stop the library's decoding.
// It is thrown only into pipelines that read from memory: the library finishes a
// decrypting pipeline a second time after an exception, and its AES decryption then
// works with a cipher it already freed (encrypted images are copied out first).
struct VerdictReached : std::exception {
  const char* what() const noexcept override { return "colour found"; }
};

std::vector<std::string> filterNames(QPDFObjectHandle dict) {
  std::vector<std::string> out;
  QPDFObjectHandle f = dict.getKey("/Filter");
  if (f.isNull()) f = dict.getKey("/F");
  if (f.isName()) out.push_back(f.getName());
  if (f.isArray()) {
    for (QPDFObjectHandle item : f.getArrayAsVector()) {
      if (item.isName()) out.push_back(item.getName());
    }
  }
  return out;
}

int intKey(QPDFObjectHandle dict, const char* key, const char* abbreviation, int fallback) {
  QPDFObjectHandle v = dict.getKey(key);
  if (v.isNull() && abbreviation != nullptr) v = dict.getKey(abbreviation);
  return v.isNumber() ? static_cast<int>(v.getNumericValue()) : fallback;
}

// Takes decoded samples row by row, counts colour pixels on the sampling grid, and throws
// VerdictReached as soon as the image is certainly colour.
class SampleReader : public Pipeline {
 public:
  SampleReader(const ColorSpace& space, int width, int height, int bpc, std::vector<double> decode,
               double tolerance, double printedArea)
      : Pipeline("colour samples", nullptr),
        space_(space),
        width_(width),
        height_(height),
        bpc_(bpc),
        n_(space.components),
        decode_(std::move(decode)),
        threshold_(std::max(tolerance, kImagePixelSpread)) {
    rowBytes_ = (static_cast<size_t>(width) * static_cast<size_t>(n_) * static_cast<size_t>(bpc) + 7) / 8;
    double pixels = static_cast<double>(width) * height;
    long budget = kImageFullScanPixels;
    // A tint transform per pixel is dear: fewer pixels for those spaces.
    if (space.kind == ColorSpace::Kind::Special) budget = 250'000;
    step_ = pixels > static_cast<double>(budget)
                ? static_cast<int>(std::ceil(std::sqrt(pixels / static_cast<double>(budget))))
                : 1;
    long considered = static_cast<long>(((width + step_ - 1) / step_)) *
                      static_cast<long>(((height + step_ - 1) / step_));
    // A small image is mostly drawn large (a logo, a colour key), so each of its pixels
    // covers much of the page: there one in a hundred is enough.
    needed_ = std::max(std::min(kImageMinColorPixels, (considered + 99) / 100),
                       static_cast<long>(std::ceil(kImageColorShare * static_cast<double>(considered))));
    if (printedArea > 0 && considered > 0) {
      // Each pixel read stands for its share of the printed area.
      const double perPixel = printedArea / static_cast<double>(considered);
      const double byArea = std::ceil(kImageMinColorArea / perPixel);
      if (byArea < static_cast<double>(needed_)) needed_ = std::max(1L, static_cast<long>(byArea));
    }
    maxValue_ = std::ldexp(1.0, bpc) - 1;
    if (space.kind == ColorSpace::Kind::Indexed) {
      histogram_.assign(static_cast<size_t>(space.hival) + 1, 0);
    }
    row_.reserve(rowBytes_);
    // Samples of up to 8 bits take few values: each is decoded once, into a table, when
    // the image has more pixels to read than the table has entries (a palette index is
    // kept rounded).
    const size_t values = size_t{1} << bpc;
    if (bpc <= 8 && n_ <= 32 && considered > static_cast<long>(values)) {
      table_.resize(static_cast<size_t>(n_) * values);
      for (int c = 0; c < n_; ++c) {
        for (uint32_t raw = 0; raw < values; ++raw) {
          double v = decoded(raw, c);
          if (space.kind == ColorSpace::Kind::Indexed) v = std::round(v);
          table_[(static_cast<size_t>(c) << bpc) | raw] = v;
        }
      }
    }
  }

  void write(unsigned char const* data, size_t len) override {
    if (!feed(data, len)) throw VerdictReached{};
  }

  /// Takes the next `len` bytes of samples; false once the image is certainly colour.
  bool feed(unsigned char const* data, size_t len) {
    while (len > 0 && rowIndex_ < height_ && !certain_) {
      size_t take = std::min(len, rowBytes_ - row_.size());
      row_.insert(row_.end(), data, data + take);
      data += take;
      len -= take;
      if (row_.size() == rowBytes_) {
        if (rowIndex_ % step_ == 0) certain_ = readRow();
        row_.clear();
        ++rowIndex_;
      }
    }
    return !certain_;
  }

  void finish() override {}

  size_t rowBytes() const { return rowBytes_; }

  /// The verdict on what was read.
  bool colour() {
    if (certain_ || colourPixels_ >= needed_) return true;
    if (!histogram_.empty()) {
      long count = 0;
      for (size_t i = 0; i < histogram_.size(); ++i) {
        if (histogram_[i] == 0) continue;
        double index = static_cast<double>(i);
        if (Spread(space_, std::span<const double>(&index, 1)) > threshold_) count += histogram_[i];
      }
      return count >= needed_;
    }
    return false;
  }

 private:
  uint32_t sample(size_t bit) const {
    if (bpc_ == 8) return row_[bit / 8];
    if (bpc_ == 16) return (static_cast<uint32_t>(row_[bit / 8]) << 8) | row_[bit / 8 + 1];
    return (row_[bit / 8] >> (8 - bpc_ - static_cast<int>(bit % 8))) & ((1u << bpc_) - 1);
  }

  double decoded(uint32_t raw, int component) const {
    double lo = 0, hi = space_.kind == ColorSpace::Kind::Indexed ? maxValue_ : 1;
    if (decode_.size() >= static_cast<size_t>(2 * n_)) {
      lo = decode_[static_cast<size_t>(2 * component)];
      hi = decode_[static_cast<size_t>(2 * component + 1)];
    } else if (space_.kind == ColorSpace::Kind::Lab && component > 0) {
      lo = space_.labRange[2 * (component - 1)];
      hi = space_.labRange[2 * (component - 1) + 1];
    } else if (space_.kind == ColorSpace::Kind::Lab) {
      hi = 100;
    }
    return lo + raw * (hi - lo) / maxValue_;
  }

  // Reads the row in row_; true once enough colour pixels are seen.
  bool readRow() {
    double values[32];
    size_t pixelBits = static_cast<size_t>(n_) * static_cast<size_t>(bpc_);
    for (int x = 0; x < width_; x += step_) {
      size_t bit = static_cast<size_t>(x) * pixelBits;
      if (space_.kind == ColorSpace::Kind::Indexed) {
        double index = table_.empty() ? std::round(decoded(sample(bit), 0)) : table_[sample(bit)];
        index = std::clamp(index, 0.0, static_cast<double>(histogram_.size() - 1));
        ++histogram_[static_cast<size_t>(index)];
        continue;
      }
      bool isColour = false;
      if (space_.kind == ColorSpace::Kind::Special && pixelBits <= 24) {
        uint32_t key = 0;
        for (int c = 0; c < n_; ++c) key = (key << bpc_) | sample(bit + static_cast<size_t>(c * bpc_));
        auto [it, added] = known_.try_emplace(key, false);
        if (added) {
          for (int c = 0; c < n_; ++c) values[c] = decoded(sample(bit + static_cast<size_t>(c * bpc_)), c);
          it->second = Spread(space_, std::span<const double>(values, static_cast<size_t>(n_))) > threshold_;
        }
        isColour = it->second;
      } else {
        for (int c = 0; c < n_ && c < 32; ++c) {
          const uint32_t raw = sample(bit + static_cast<size_t>(c * bpc_));
          values[c] = table_.empty() ? decoded(raw, c) : table_[(static_cast<size_t>(c) << bpc_) | raw];
        }
        isColour = Spread(space_, std::span<const double>(values, static_cast<size_t>(std::min(n_, 32)))) >
                   threshold_;
      }
      if (isColour && ++colourPixels_ >= needed_) return true;
    }
    return false;
  }

  const ColorSpace& space_;
  int width_, height_, bpc_, n_;
  std::vector<double> decode_;
  double threshold_;
  size_t rowBytes_ = 0;
  int step_ = 1;
  long needed_ = kImageMinColorPixels;
  double maxValue_ = 255;
  std::vector<unsigned char> row_;
  int rowIndex_ = 0;
  long colourPixels_ = 0;
  bool certain_ = false;
  std::vector<long> histogram_;
  std::unordered_map<uint32_t, bool> known_;
  std::vector<double> table_;  ///< decoded(raw, c) at [c << bpc | raw], when kept
};

// The decode parameters that go with filter `index` of `dict` (null when none).
QPDFObjectHandle decodeParms(QPDFObjectHandle dict, size_t index) {
  QPDFObjectHandle p = dict.getKey("/DecodeParms");
  if (p.isNull()) p = dict.getKey("/DP");
  if (p.isArray()) return index < static_cast<size_t>(p.getArrayNItems()) ? p.getArrayItem(static_cast<int>(index))
                                                                          : QPDFObjectHandle::newNull();
  return index == 0 ? p : QPDFObjectHandle::newNull();
}

// A stream of `data` with the first `count` filters of `dict` and their parameters, in a
// document of its own: what the library decodes from it comes from memory.
QPDFObjectHandle streamInMemory(QPDF& scratch, std::shared_ptr<Buffer> data, QPDFObjectHandle dict,
                                const std::vector<std::string>& filters, size_t count) {
  QPDFObjectHandle stream = QPDFObjectHandle::newStream(&scratch, std::move(data));
  QPDFObjectHandle names = QPDFObjectHandle::newArray();
  QPDFObjectHandle parms = QPDFObjectHandle::newArray();
  bool anyParms = false;
  for (size_t i = 0; i < count && i < filters.size(); ++i) {
    names.appendItem(QPDFObjectHandle::newName(filters[i]));
    QPDFObjectHandle p = decodeParms(dict, i);
    anyParms = anyParms || !p.isNull();
    parms.appendItem(p.isNull() ? QPDFObjectHandle::newNull() : p.shallowCopy());
  }
  QPDFObjectHandle d = stream.getDict();
  if (count > 0) d.replaceKey("/Filter", names);
  if (anyParms) d.replaceKey("/DecodeParms", parms);
  for (const char* key : {"/Width", "/Height", "/BitsPerComponent", "/ColorSpace"}) {
    QPDFObjectHandle v = dict.getKey(key);
    if (!v.isNull()) d.replaceKey(key, v.isIndirect() ? v : v.shallowCopy());
  }
  return stream;
}

// The samples of a JPEG image, decoded by color_jpeg.h from the data the filters before
// DCT leave (decrypted). Nothing when no row could be decoded.
std::optional<bool> jpegIsColor(QPDFObjectHandle image, const std::vector<std::string>& filters,
                                const ColorSpace& space, std::vector<double> decode, double tolerance,
                                double printedArea) {
  QPDFObjectHandle dict = image.getDict();
  std::shared_ptr<Buffer> data = image.getRawStreamData();
  QPDF scratch;
  if (filters.size() > 1) {
    scratch.emptyPDF();
    QPDFObjectHandle before = streamInMemory(scratch, data, dict, filters, filters.size() - 1);
    data = before.getStreamData(qpdf_dl_specialized);
  }
  std::optional<int> colorTransform;
  QPDFObjectHandle parms = decodeParms(dict, filters.size() - 1);
  if (parms.isDictionary() && parms.getKey("/ColorTransform").isInteger()) {
    colorTransform = parms.getKey("/ColorTransform").getIntValueAsInt();
  }
  std::optional<SampleReader> reader;
  bool mismatch = false;
  const JpegOutcome outcome = DecodeJpeg(
      std::string_view(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()), colorTransform,
      [&](const JpegHeader& h) {
        if (h.components != space.components) {
          mismatch = true;
          return false;
        }
        reader.emplace(space, h.width, h.height, 8, decode, tolerance, printedArea);
        return true;
      },
      [&](const unsigned char* row) {
        return reader->feed(row, static_cast<size_t>(reader->rowBytes()));
      });
  if (outcome == JpegOutcome::Refused || mismatch || !reader) return std::nullopt;
  return reader->colour();
}

// A JPEG 2000 image without a colour space takes the one its data gives: one or two
// components (grey, with or without alpha) show no colour, unless a palette maps them.
// The component count is read from the codestream's SIZ marker segment.
bool jpxMayShowColour(QPDFObjectHandle image) {
  std::shared_ptr<Buffer> data;
  try {
    data = image.getRawStreamData();
  } catch (...) {
    return true;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  if (bytes.find("pclr") != std::string_view::npos) return true;
  const size_t siz = bytes.find("\xFF\x4F\xFF\x51");
  // SOC, SIZ, Lsiz, Rsiz, eight four-byte sizes and offsets, then Csiz.
  const size_t at = siz + 4 + 2 + 2 + 32;
  if (siz == std::string_view::npos || at + 2 > bytes.size()) return true;
  const int components = (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
  return components > 2;
}

}  // namespace

bool ImageIsColor(QPDFObjectHandle image, const SpacePtr& space, double tolerance, double printedArea) {
  QPDFObjectHandle dict = image.getDict();
  std::vector<std::string> filters = filterNames(dict);
  bool jbig2 = std::find(filters.begin(), filters.end(), "/JBIG2Decode") != filters.end();
  bool jpx = std::find(filters.begin(), filters.end(), "/JPXDecode") != filters.end();
  if (jbig2) {
    // One bit a pixel, which the library cannot decode: the image is judged by what its
    // two values map to, colour when either palette entry is.
    if (!space || space->kind != ColorSpace::Kind::Indexed) return false;
    for (int index = 0; index <= std::min(space->hival, 1); ++index) {
      const double v = index;
      if (Spread(*space, std::span<const double>(&v, 1)) > std::max(tolerance, kImagePixelSpread)) return true;
    }
    return false;
  }
  if (!space && jpx) return jpxMayShowColour(image);
  if (!space) return true;
  if (AlwaysNeutral(*space)) return false;
  if (space->kind == ColorSpace::Kind::Pattern || space->components < 1 || space->components > 32) {
    return true;
  }
  if (jpx) return true;
  int width = intKey(dict, "/Width", "/W", 0);
  int height = intKey(dict, "/Height", "/H", 0);
  int bpc = intKey(dict, "/BitsPerComponent", "/BPC", 8);
  std::vector<double> decode;
  QPDFObjectHandle d = dict.getKey("/Decode");
  if (d.isNull()) d = dict.getKey("/D");
  if (d.isArray()) {
    for (QPDFObjectHandle item : d.getArrayAsVector()) {
      decode.push_back(item.isNumber() ? item.getNumericValue() : 0);
    }
  }
  try {
    if (!filters.empty() && (filters.back() == "/DCTDecode" || filters.back() == "/DCT")) {
      // The JPEG's own header gives its size, as readers take it.
      std::optional<bool> v = jpegIsColor(image, filters, *space, std::move(decode), tolerance, printedArea);
      return v.value_or(true);
    }
  } catch (...) {
    return true;  // the data before DCT cannot be decoded: judged by the space
  }
  if (width <= 0 || height <= 0 || width > 1'000'000 || height > 1'000'000) return true;
  if (bpc != 1 && bpc != 2 && bpc != 4 && bpc != 8 && bpc != 16) return true;
  SampleReader reader(*space, width, height, bpc, std::move(decode), tolerance, printedArea);
  try {
    // An encrypted image is decrypted into memory first, so that no exception is thrown
    // into the library's decrypting pipeline (see VerdictReached).
    QPDF* owner = image.getOwningQPDF();
    QPDF scratch;
    if (owner != nullptr && owner->isEncrypted()) {
      scratch.emptyPDF();
      image = streamInMemory(scratch, image.getRawStreamData(), dict, filters, filters.size());
    }
    bool attempted = false;
    bool ok = image.pipeStreamData(&reader, &attempted, 0, qpdf_dl_all, true, false);
    if (!attempted) return true;  // a filter the library cannot decode
    if (!ok && !reader.colour()) return true;
  } catch (const VerdictReached&) {
    return true;
  } catch (...) {
    // Damaged data: what was read may already show colour, else judge by the space.
    return true;
  }
  return reader.colour();
}

}  // namespace pdf
