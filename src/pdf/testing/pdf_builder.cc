#include "pdf/testing/pdf_builder.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "base/file.h"

namespace pdf::testing {
namespace {

// A number as the shortest text that reads back as the same double, without an exponent
// (PDF has none); whole values are written as integers.
QPDFObjectHandle number(double v) {
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
    return QPDFObjectHandle::newInteger(static_cast<long long>(v));
  }
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return QPDFObjectHandle::newReal(v, 6);
  return QPDFObjectHandle::newReal(std::string(buf, end));
}

class Builder {
 public:
  Builder() {
    pdf_.emptyPDF();
    pdf_.setSuppressWarnings(true);
  }

  std::string Build(const Node& root) {
    Node top = root;
    if (!top.IsPages) top = Pages({root});
    QPDFObjectHandle pages = addNode(top, QPDFObjectHandle::newNull(), Rect{0, 0, 612, 792});
    pdf_.getRoot().replaceKey("/Pages", pages);

    QPDFWriter writer(pdf_);
    writer.setOutputMemory();
    writer.setStaticID(true);
    // Uncompressed, so a test or a reader can see the page content as text.
    writer.setCompressStreams(false);
    writer.setMinimumPDFVersion("1.7");
    writer.write();
    std::shared_ptr<Buffer> bytes = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
  }

 private:
  QPDFObjectHandle box(const Rect& r, bool indirect) {
    std::vector<QPDFObjectHandle> items = {number(r.x1), number(r.y1), number(r.x2), number(r.y2)};
    if (!indirect) return QPDFObjectHandle::newArray(items);
    for (QPDFObjectHandle& item : items) item = pdf_.makeIndirectObject(item);
    return pdf_.makeIndirectObject(QPDFObjectHandle::newArray(items));
  }

  QPDFObjectHandle font() {
    if (font_.isNull()) {
      QPDFObjectHandle f = QPDFObjectHandle::newDictionary();
      f.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
      f.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
      f.replaceKey("/BaseFont", QPDFObjectHandle::newName("/Helvetica"));
      f.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
      font_ = pdf_.makeIndirectObject(f);
    }
    return font_;
  }

  // Writes the keys that both pages and /Pages nodes may carry.
  void addAttributes(QPDFObjectHandle dict, const Node& n) {
    const std::pair<const char*, const std::optional<Rect>*> boxes[] = {{"/MediaBox", &n.MediaBox},
                                                                        {"/CropBox", &n.CropBox},
                                                                        {"/TrimBox", &n.TrimBox},
                                                                        {"/BleedBox", &n.BleedBox},
                                                                        {"/ArtBox", &n.ArtBox}};
    for (const auto& [key, value] : boxes) {
      if (*value) dict.replaceKey(key, box(**value, n.IndirectBoxes));
    }
    if (n.Rotate) dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(*n.Rotate));
    if (n.UserUnit) dict.replaceKey("/UserUnit", number(*n.UserUnit));
  }

  // Adds `n` and everything below it; returns the indirect object made for `n`. `media`
  // is the media box in force (inherited or own), which places the line of text.
  QPDFObjectHandle addNode(const Node& n, QPDFObjectHandle parent, Rect media) {
    if (n.MediaBox) media = *n.MediaBox;
    QPDFObjectHandle dict = pdf_.makeIndirectObject(QPDFObjectHandle::newDictionary());
    dict.replaceKey("/Type", QPDFObjectHandle::newName(n.IsPages ? "/Pages" : "/Page"));
    if (!parent.isNull()) dict.replaceKey("/Parent", parent);
    addAttributes(dict, n);

    if (n.IsPages) {
      QPDFObjectHandle kids = QPDFObjectHandle::newArray();
      long long count = 0;
      for (const Node& kid : n.Kids) {
        QPDFObjectHandle k = addNode(kid, dict, media);
        count += kid.IsPages ? k.getKey("/Count").getIntValue() : 1;
        kids.appendItem(k);
      }
      dict.replaceKey("/Kids", kids);
      dict.replaceKey("/Count", QPDFObjectHandle::newInteger(count));
      return dict;
    }

    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    if (!n.Text.empty()) {
      QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
      fonts.replaceKey("/F1", font());
      resources.replaceKey("/Font", fonts);
      // The size grows with the page so the line stays readable on a large drawing.
      double shortSide = std::fmin(std::fabs(media.x2 - media.x1), std::fabs(media.y2 - media.y1));
      double size = std::fmax(12, std::round(shortSide / 40));
      double x = std::fmin(media.x1, media.x2) + 3 * size;
      double y = std::fmin(media.y1, media.y2) + 3 * size;
      std::string content = "BT /F1 " + number(size).unparse() + " Tf " + number(x).unparse() +
                            " " + number(y).unparse() + " Td " +
                            QPDFObjectHandle::newString(n.Text).unparse() + " Tj ET\n";
      dict.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf_, content));
    }
    dict.replaceKey("/Resources", resources);
    return dict;
  }

  QPDF pdf_;
  QPDFObjectHandle font_ = QPDFObjectHandle::newNull();
};

}  // namespace

Node Page(Rect media) {
  Node n;
  n.MediaBox = media;
  return n;
}

Node Pages(std::vector<Node> kids) {
  Node n;
  n.IsPages = true;
  n.Kids = std::move(kids);
  return n;
}

std::string BuildPdf(const Node& root) {
  try {
    Builder b;
    return b.Build(root);
  } catch (const std::exception& e) {
    // Only a defect of this builder gets here; a test then fails on the empty file.
    std::fprintf(stderr, "pdf builder: %s\n", e.what());
    return {};
  }
}

base::Result<void> WritePdf(const Node& root, const std::string& path) {
  std::string bytes = BuildPdf(root);
  if (bytes.empty()) return base::Fail("the pdf builder failed");
  auto file = base::OpenFile(path, "wb");
  if (!file) return std::unexpected(std::move(file.error()));
  std::FILE* f = file->release();
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int errnum = errno;
  if (std::fclose(f) != 0 && written) {
    written = false;
    errnum = errno;
  }
  if (!written) return std::unexpected(base::SystemError(errnum != 0 ? errnum : EIO));
  return {};
}

}  // namespace pdf::testing
