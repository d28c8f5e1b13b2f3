#include "pdf/testing/hostile_pdf.h"

#include <vector>

namespace pdf::testing {
namespace {

// Objects numbered 1, 2, ... in the order they are added, with a cross-reference table.
class RawPdf {
 public:
  RawPdf() { text_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"; }

  /// Adds object number next() with `body` (without "obj"/"endobj").
  void add(const std::string& body) {
    offsets_.push_back(text_.size());
    text_ += std::to_string(offsets_.size()) + " 0 obj\n" + body + "\nendobj\n";
  }
  void addStream(const std::string& dict, const std::string& data) {
    add("<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
        "\nendstream");
  }
  int64_t next() const { return static_cast<int64_t>(offsets_.size()) + 1; }

  /// The file, with catalog object `root`.
  std::string finish(int64_t root) {
    const size_t xref = text_.size();
    text_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets_) {
      std::string n = std::to_string(offset);
      text_ += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    text_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
             std::to_string(root) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return std::move(text_);
  }

 private:
  std::string text_;
  std::vector<size_t> offsets_;
};

std::string ref(int64_t n) { return std::to_string(n) + " 0 R"; }

// Catalog 1, page tree 2, pages 3 (A4) and 4 (A3) with resources 5 and content 6; what
// the resources lead to starts at object 7.
void twoPagesSharing(const std::string& resources, RawPdf& pdf) {
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources 5 0 R /Contents 6 0 R >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 1191] /Resources 5 0 R /Contents 6 0 R >>");
  pdf.add(resources);
  pdf.addStream("", "q /F Do Q");
}

const std::string kText = "BT /F1 12 Tf 72 720 Td (a page) Tj ET";
const std::string kFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// Catalog 1 with outline root 2, page tree 3, ten pages 4..13 sharing font 14 and content
// 15; the outline's items start at object 16. The catalog and the root are written by
// the caller once the items are known.
constexpr int64_t kOutlinePages = 10;
int64_t outlinePage(int64_t i) { return 4 + i % kOutlinePages; }

void tenPages(RawPdf& pdf) {
  std::string kids;
  for (int64_t i = 0; i < kOutlinePages; ++i) kids += " " + ref(outlinePage(i));
  pdf.add("<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(kOutlinePages) + " >>");
  for (int64_t i = 0; i < kOutlinePages; ++i) {
    pdf.add("<< /Type /Page /Parent 3 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 " +
            ref(4 + kOutlinePages) + " >> >> /Contents " + ref(5 + kOutlinePages) + " >>");
  }
}

// An item leading to `page` at a height that changes from item to item, as headings do.
std::string outlineItem(const std::string& title, int64_t parent, int64_t page, int64_t prev,
                        int64_t next, const std::string& more = "") {
  const int64_t top = 800 - (prev + next) % 700;
  std::string item = "<< /Title (" + title + ") /Parent " + ref(parent) + " /Dest [" +
                     ref(page) + " /XYZ 0 " + std::to_string(top) + " 0]";
  if (prev > 0) item += " /Prev " + ref(prev);
  if (next > 0) item += " /Next " + ref(next);
  return item + more + " >>";
}

}  // namespace

std::string DeepFormsPdf(int64_t levels) {
  RawPdf pdf;
  twoPagesSharing("<< /XObject << /F 7 0 R >> >>", pdf);
  for (int64_t i = 0; i < levels; ++i) {
    const int64_t self = pdf.next();
    const std::string resources =
        i + 1 < levels ? " /Resources << /XObject << /F " + ref(self + 1) + " >> >>" : "";
    pdf.addStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]" + resources,
                  i + 1 < levels ? "q /F Do Q" : "0 0 5 5 re f");
  }
  return pdf.finish(1);
}

std::string DeepDictionariesPdf(int64_t levels) {
  RawPdf pdf;
  twoPagesSharing("<< /Properties << /P 7 0 R >> >>", pdf);
  for (int64_t i = 0; i < levels; ++i) {
    const int64_t self = pdf.next();
    pdf.add(i + 1 < levels ? "<< /Next " + ref(self + 1) + " >>" : "<< >>");
  }
  return pdf.finish(1);
}

std::string RepeatedPagePdf(int64_t times) {
  RawPdf pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  kids.reserve(static_cast<size_t>(times) * 6);
  for (int64_t i = 0; i < times; ++i) kids += i == 0 ? "3 0 R" : " 3 0 R";
  pdf.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(times) + " >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>");
  pdf.add(kFont);
  pdf.addStream("", kText);
  return pdf.finish(1);
}

std::string DistinctPagesPdf(int64_t count) {
  RawPdf pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  kids.reserve(static_cast<size_t>(count) * 10);
  // Page i is object 3 + 3i, its font 4 + 3i and its content 5 + 3i.
  for (int64_t i = 0; i < count; ++i) kids += (i == 0 ? "" : " ") + ref(3 + 3 * i);
  pdf.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  for (int64_t i = 0; i < count; ++i) {
    const int64_t page = pdf.next();
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 " +
            ref(page + 1) + " >> >> /Contents " + ref(page + 2) + " >>");
    pdf.add(kFont);
    pdf.addStream("", kText);
  }
  return pdf.finish(1);
}

std::string FlatOutlinePdf(int64_t entries) {
  RawPdf pdf;
  const int64_t first = 16, last = first + entries - 1;
  pdf.add("<< /Type /Catalog /Pages 3 0 R /Outlines 2 0 R /PageMode /UseOutlines >>");
  pdf.add(entries > 0 ? "<< /Type /Outlines /First " + ref(first) + " /Last " + ref(last) +
                            " /Count " + std::to_string(entries) + " >>"
                      : "<< /Type /Outlines /Count 0 >>");
  tenPages(pdf);
  pdf.add(kFont);
  pdf.addStream("", kText);
  for (int64_t i = 0; i < entries; ++i) {
    const int64_t self = pdf.next();
    pdf.add(outlineItem("Entry " + std::to_string(i), 2, outlinePage(i),
                        i > 0 ? self - 1 : 0, i + 1 < entries ? self + 1 : 0));
  }
  return pdf.finish(1);
}

std::string RepeatedSubtreeOutlinePdf(int64_t times) {
  RawPdf pdf;
  // The shared subtree is 16 ("Part"), 17 and 18 (its sections); the top-level items
  // follow from 19. Its /Parent can name only one of them: the first.
  const int64_t part = 16, first = 19, last = first + times - 1;
  pdf.add("<< /Type /Catalog /Pages 3 0 R /Outlines 2 0 R /PageMode /UseOutlines >>");
  pdf.add("<< /Type /Outlines /First " + ref(first) + " /Last " + ref(last) + " /Count " +
          std::to_string(times) + " >>");
  tenPages(pdf);
  pdf.add(kFont);
  pdf.addStream("", kText);
  pdf.add(outlineItem("Part", first, outlinePage(0), 0, 0,
                      " /First " + ref(part + 1) + " /Last " + ref(part + 2) + " /Count 2"));
  pdf.add(outlineItem("Section 1", part, outlinePage(1), 0, part + 2));
  pdf.add(outlineItem("Section 2", part, outlinePage(2), part + 1, 0));
  for (int64_t i = 0; i < times; ++i) {
    const int64_t self = pdf.next();
    pdf.add(outlineItem("Item " + std::to_string(i), 2, outlinePage(i), i > 0 ? self - 1 : 0,
                        i + 1 < times ? self + 1 : 0,
                        " /First " + ref(part) + " /Last " + ref(part) + " /Count -3"));
  }
  return pdf.finish(1);
}

}  // namespace pdf::testing
