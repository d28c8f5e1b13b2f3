/*
 * Builds small PDFs in memory from a description of their page tree, and writes them to disk on
 * request. Builder walks the tree once: addNode makes the page objects and collects form widgets
 * by field name, addForm then turns those into the form, and the extra catalog, information and
 * metadata entries go in last, before QPDFWriter produces the bytes. The fonts are made on first
 * use and shared by whatever refers to them. A build that throws yields an empty string, which
 * WritePdf reports as an error.
 */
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

#include <map>

#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "base/file.h"

namespace pdf::testing {
namespace {

// A number as the shortest text that reads back as the same double, without an exponent
// (PDF has none); whole values are written as integers.
QPDFObjectHandle number(double v) {
  // 595.0 takes this branch and is written as 595, while 595.28 goes on to the text conversion.
  // The limit of 1e15 keeps the cast well inside the range of long long.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
    return QPDFObjectHandle::newInteger(static_cast<long long>(v));
  }
  // Fixed notation of a finite double needs fewer than 330 characters even for the largest and
  // smallest magnitudes, so the buffer suffices; 1e-7 comes out as 0.0000001.
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return QPDFObjectHandle::newReal(v, 6);
  return QPDFObjectHandle::newReal(std::string(buf, end));
}

class Builder {
 public:
  // The empty document supplies the catalog and trailer that Build fills in, so it has to exist
  // before anything else is added.
  Builder() {
    pdf_.emptyPDF();
    pdf_.setSuppressWarnings(true);
  }

  // Meant for one call per Builder, since `pdf_` and `fields_` keep what a call has added. `doc`
  // is only pointed to and must live until the call returns.
  std::string Build(const Document& doc) {
    doc_ = &doc;
    Node top = doc.Root;
    // The catalog's /Pages has to be a /Pages node, so a lone page gets one as its parent.
    if (!top.IsPages) top = Pages({doc.Root});
    // The rectangle is never written to the file; it only places the text of pages that have no
    // media box of their own or from a parent.
    QPDFObjectHandle pages = addNode(top, QPDFObjectHandle::newNull(), Rect{0, 0, 612, 792});
    QPDFObjectHandle root = pdf_.getRoot();
    root.replaceKey("/Pages", pages);
    // Has to follow addNode, which fills `fields_`. Without listed fields there is no /AcroForm at
    // all.
    if (!fields_.empty()) addForm();
    if (!doc.Catalog.empty()) {
      // Coming after the page tree and the form, an entry given here replaces a key of the same
      // name, such as /AcroForm; a /Metadata entry in turn gives way to doc.Metadata below.
      for (auto& [key, value] : QPDFObjectHandle::parse("<< " + doc.Catalog + " >>").ditems()) {
        root.replaceKey(key, value);
      }
    }
    if (!doc.Info.empty()) {
      pdf_.getTrailer().replaceKey(
          "/Info", pdf_.makeIndirectObject(QPDFObjectHandle::parse("<< " + doc.Info + " >>")));
    }
    if (!doc.Metadata.empty()) {
      QPDFObjectHandle xmp = pdf_.newStream(doc.Metadata);
      xmp.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/Metadata"));
      xmp.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/XML"));
      root.replaceKey("/Metadata", xmp);
    }

    QPDFWriter writer(pdf_);
    writer.setOutputMemory();
    // A file ID is otherwise derived from changing data such as the time, and two builds of one
    // document would differ.
    writer.setStaticID(true);
    // Uncompressed, so a test or a reader can see the page content as text; what is
    // compressed already (appearance streams) stays so.
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setMinimumPDFVersion("1.7");
    writer.write();
    std::shared_ptr<Buffer> bytes = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
  }

 private:
  // With `indirect`, each number becomes an object of its own and the array a fifth one, so a
  // reader has to follow references twice to get at a coordinate.
  QPDFObjectHandle box(const Rect& r, bool indirect) {
    std::vector<QPDFObjectHandle> items = {number(r.x1), number(r.y1), number(r.x2), number(r.y2)};
    if (!indirect) return QPDFObjectHandle::newArray(items);
    for (QPDFObjectHandle& item : items) item = pdf_.makeIndirectObject(item);
    return pdf_.makeIndirectObject(QPDFObjectHandle::newArray(items));
  }

  // Made at the first call and then shared, so the widgets' resources and the form's /DR refer to
  // the same font object.
  QPDFObjectHandle formFont() {
    if (formFont_.isNull()) {
      QPDFObjectHandle f = QPDFObjectHandle::newDictionary();
      f.replaceKey("/Type", QPDFObjectHandle::newName("/Font"));
      f.replaceKey("/Subtype", QPDFObjectHandle::newName("/Type1"));
      f.replaceKey("/BaseFont", QPDFObjectHandle::newName("/" + doc_->FormBaseFont));
      f.replaceKey("/Encoding", QPDFObjectHandle::newName("/WinAnsiEncoding"));
      formFont_ = pdf_.makeIndirectObject(f);
    }
    return formFont_;
  }

  std::string defaultAppearance() const { return "/" + doc_->FormFont + " 10 Tf 0 g"; }

  // A widget of the field `f` on `page`, with its appearance stream.
  QPDFObjectHandle widget(const Field& f, QPDFObjectHandle page) {
    // The corners of a field's rectangle may come in either order, but the appearance is drawn in
    // a box from 0,0 to w,h, which needs positive sizes.
    const double w = std::fabs(f.Where.x2 - f.Where.x1), h = std::fabs(f.Where.y2 - f.Where.y1);
    // The baseline is centred for a text about 7 units high, but stays at least 2 above the
    // bottom: a height of 20 gives (20 - 7) / 2 = 6.5, a height of 10 gives 1.5 and so 2.
    // unparse() of the string adds the parentheses and escapes.
    const std::string content = "/Tx BMC q BT /" + doc_->FormFont + " 10 Tf 0 g 2 " +
                                number(std::fmax(2, (h - 7) / 2)).unparse() + " Td " +
                                QPDFObjectHandle::newString(f.Value).unparse() + " Tj ET Q EMC\n";
    Pl_Buffer packed("appearance");
    Pl_Flate flate("appearance", &packed, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(content.data()), content.size());
    // Pushes the rest of the compressed data into `packed` and finishes that too; its buffer may
    // only be fetched afterwards.
    flate.finish();
    QPDFObjectHandle ap = pdf_.newStream();
    QPDFObjectHandle dict = ap.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    dict.replaceKey("/BBox", QPDFObjectHandle::newArray({number(0), number(0), number(w), number(h)}));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/" + doc_->FormFont, formFont());
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);
    dict.replaceKey("/Resources", resources);
    // The data is compressed already, so the filter is only declared here. The writer's settings
    // in Build leave such streams as they are.
    ap.replaceStreamData(packed.getBufferSharedPointer(), QPDFObjectHandle::newName("/FlateDecode"),
                         QPDFObjectHandle::newNull());
    QPDFObjectHandle annot = QPDFObjectHandle::newDictionary();
    annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Widget"));
    annot.replaceKey("/Rect", box(f.Where, false));
    annot.replaceKey("/F", QPDFObjectHandle::newInteger(4));
    annot.replaceKey("/P", page);
    QPDFObjectHandle appearance = QPDFObjectHandle::newDictionary();
    appearance.replaceKey("/N", ap);
    annot.replaceKey("/AP", appearance);
    // The annotation has no field keys yet: addNode adds them for an unlisted widget, addForm for
    // a listed one.
    return pdf_.makeIndirectObject(annot);
  }

  // The form: one field per name, its widget the field itself when it has one, else the
  // field's kids.
  void addForm() {
    QPDFObjectHandle list = QPDFObjectHandle::newArray();
    // The map iterates in name order, so /Fields does not depend on the order in which the pages
    // mention the names.
    for (auto& [name, entry] : fields_) {
      auto& [value, widgets] = entry;
      // An entry has at least one widget, because addNode creates it and appends to it together. A
      // single widget serves as the field dictionary too; two or more get a separate field object
      // above them.
      QPDFObjectHandle field = widgets.size() == 1 ? widgets.front()
                                                   : pdf_.makeIndirectObject(QPDFObjectHandle::newDictionary());
      field.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
      field.replaceKey("/T", QPDFObjectHandle::newUnicodeString(name));
      field.replaceKey("/V", QPDFObjectHandle::newUnicodeString(value));
      field.replaceKey("/DA", QPDFObjectHandle::newString(defaultAppearance()));
      if (widgets.size() > 1) {
        // Parent and kids must refer to each other: a reader starting from the page's /Annots
        // finds the name and value only through /Parent.
        for (QPDFObjectHandle w : widgets) w.replaceKey("/Parent", field);
        field.replaceKey("/Kids", QPDFObjectHandle::newArray(widgets));
      }
      list.appendItem(field);
    }
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/" + doc_->FormFont, formFont());
    QPDFObjectHandle dr = QPDFObjectHandle::newDictionary();
    dr.replaceKey("/Font", fonts);
    QPDFObjectHandle form = QPDFObjectHandle::newDictionary();
    form.replaceKey("/Fields", list);
    form.replaceKey("/DR", dr);
    form.replaceKey("/DA", QPDFObjectHandle::newString(defaultAppearance()));
    pdf_.getRoot().replaceKey("/AcroForm", pdf_.makeIndirectObject(form));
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
      // An unset value leaves the key out entirely, which is what lets a page inherit it from a
      // /Pages node.
      if (*value) dict.replaceKey(key, box(**value, n.IndirectBoxes));
    }
    if (n.Rotate) dict.replaceKey("/Rotate", QPDFObjectHandle::newInteger(*n.Rotate));
    if (n.UserUnit) dict.replaceKey("/UserUnit", number(*n.UserUnit));
  }

  // Adds `n` and everything below it; returns the indirect object made for `n`. `media`
  // is the media box in force (inherited or own), which places the line of text.
  QPDFObjectHandle addNode(const Node& n, QPDFObjectHandle parent, Rect media) {
    // `media` is a copy, so a node's own box holds for itself and its descendants but not for its
    // siblings.
    if (n.MediaBox) media = *n.MediaBox;
    // Made indirect before the kids are visited, because each of them stores a reference to it as
    // /Parent.
    QPDFObjectHandle dict = pdf_.makeIndirectObject(QPDFObjectHandle::newDictionary());
    dict.replaceKey("/Type", QPDFObjectHandle::newName(n.IsPages ? "/Pages" : "/Page"));
    if (!parent.isNull()) dict.replaceKey("/Parent", parent);
    addAttributes(dict, n);

    if (n.IsPages) {
      QPDFObjectHandle kids = QPDFObjectHandle::newArray();
      long long count = 0;
      for (const Node& kid : n.Kids) {
        QPDFObjectHandle k = addNode(kid, dict, media);
        // A nested node contributes its written /Count, so a count set by hand there also enters
        // the sums above it. A node of two pages beside a single page gives 2 + 1 = 3.
        count += kid.IsPages ? k.getKey("/Count").getIntValue() : 1;
        kids.appendItem(k);
      }
      dict.replaceKey("/Kids", kids);
      // A count given by the test wins over the sum, which allows files whose /Count does not
      // match their pages.
      dict.replaceKey("/Count", QPDFObjectHandle::newInteger(n.Count.value_or(count)));
      // Text and Fields of a /Pages node are ignored, as they are handled only below this return.
      return dict;
    }

    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    if (!n.Text.empty()) {
      QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
      fonts.replaceKey("/F1", font());
      resources.replaceKey("/Font", fonts);
      // The size grows with the page so the line stays readable on a large drawing.
      double shortSide = std::fmin(std::fabs(media.x2 - media.x1), std::fabs(media.y2 - media.y1));
      // A page of 595.28 x 841.89 gives 595.28 / 40 = 14.88, rounded to 15, and the text starts 45
      // units in from the lower left corner. A 100 x 100 page falls back to the minimum of 12 and
      // starts at 36.
      double size = std::fmax(12, std::round(shortSide / 40));
      double x = std::fmin(media.x1, media.x2) + 3 * size;
      double y = std::fmin(media.y1, media.y2) + 3 * size;
      std::string content = "BT /F1 " + number(size).unparse() + " Tf " + number(x).unparse() +
                            " " + number(y).unparse() + " Td " +
                            QPDFObjectHandle::newString(n.Text).unparse() + " Tj ET\n";
      dict.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf_, content));
    }
    // Written even when empty: a page needs /Resources unless it inherits them, and the /Pages
    // nodes made here carry none.
    dict.replaceKey("/Resources", resources);
    if (!n.Fields.empty()) {
      QPDFObjectHandle annots = QPDFObjectHandle::newArray();
      for (const Field& f : n.Fields) {
        QPDFObjectHandle w = widget(f, dict);
        annots.appendItem(w);
        // The widget gets its field keys directly and stays out of `fields_`, so a document with
        // only such widgets has no form.
        if (!f.Listed) {
          w.replaceKey("/FT", QPDFObjectHandle::newName("/Tx"));
          w.replaceKey("/T", QPDFObjectHandle::newUnicodeString(f.Name));
          w.replaceKey("/V", QPDFObjectHandle::newUnicodeString(f.Value));
          continue;
        }
        auto& [value, widgets] = fields_[f.Name];
        // With several widgets of one name, the last value visited becomes the field's /V, while
        // each appearance keeps showing the value of its own widget.
        value = f.Value;
        widgets.push_back(w);
      }
      dict.replaceKey("/Annots", annots);
    }
    return dict;
  }

  QPDF pdf_;
  // Not owned; set at the start of Build, before the helpers that read the form font's names from
  // it.
  const Document* doc_ = nullptr;
  // Null until font() first needs it, so a document without text has no such object.
  QPDFObjectHandle font_ = QPDFObjectHandle::newNull();
  QPDFObjectHandle formFont_ = QPDFObjectHandle::newNull();
  /// Per field name (in name order): its value and widgets.
  std::map<std::string, std::pair<std::string, std::vector<QPDFObjectHandle>>> fields_;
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
  Document doc;
  doc.Root = root;
  return BuildPdf(doc);
}

std::string BuildPdf(const Document& doc) {
  try {
    Builder b;
    return b.Build(doc);
  } catch (const std::exception& e) {
    // Only a defect of this builder gets here; a test then fails on the empty file.
    std::fprintf(stderr, "pdf builder: %s\n", e.what());
    // The empty string is the failure signal that WritePdf tests for; a successful build is never
    // empty.
    return {};
  }
}

base::Result<void> WritePdf(const Node& root, const std::string& path) {
  Document doc;
  doc.Root = root;
  return WritePdf(doc, path);
}

base::Result<void> WritePdf(const Document& doc, const std::string& path) {
  std::string bytes = BuildPdf(doc);
  if (bytes.empty()) return base::Fail("the pdf builder failed");
  auto file = base::OpenFile(path, "wb");
  if (!file) return std::unexpected(std::move(file.error()));
  // Ownership is taken over in order to close the file by hand: buffered data may reach the disk
  // only in fclose, whose result must be seen.
  std::FILE* f = file->release();
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Saved at once, because fclose may change errno.
  int errnum = errno;
  // fclose stands first in the condition so that it runs even after a failed write; the second
  // test keeps the reason of the earlier failure from being overwritten.
  if (std::fclose(f) != 0 && written) {
    written = false;
    errnum = errno;
  }
  // A failure that left no error number is reported as a general I/O error.
  if (!written) return std::unexpected(base::SystemError(errnum != 0 ? errnum : EIO));
  return {};
}

}  // namespace pdf::testing
