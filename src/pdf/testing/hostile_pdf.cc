/*
 * Composes PDF files as strings, with object numbers worked out in advance so that an object can
 * refer to ones written after it. Most builders add their bodies to a RawPdf in number order, the
 * catalog first as object 1, and return finish(1), which appends the cross-reference table and the
 * trailer. Adding, dropping or reordering an add() call shifts the numbers after it, so the
 * literal references have to change with it. ObjectStreamPagePdf lays out its bytes itself,
 * because it needs a cross-reference stream and an object stored within another.
 */
#include "pdf/testing/hostile_pdf.h"

#include <vector>

namespace pdf::testing {
namespace {

// Objects numbered 1, 2, ... in the order they are added, with a cross-reference table.
class RawPdf {
 public:
  // The second line is a comment of four bytes above 127, the customary sign that the file holds
  // binary data.
  RawPdf() { text_ = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"; }

  /// Adds object number next() with `body` (without "obj"/"endobj").
  void add(const std::string& body) {
    // Taken before the text grows, so the offset points at the "N 0 obj" line; after the push,
    // size() is this object's number, 1 for the first.
    offsets_.push_back(text_.size());
    text_ += std::to_string(offsets_.size()) + " 0 obj\n" + body + "\nendobj\n";
  }
  void addStream(const std::string& dict, const std::string& data) {
    // /Length counts `data` alone, without the line breaks around it: "q /F Do Q" gives 9.
    add("<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
        "\nendstream");
  }
  int64_t next() const { return static_cast<int64_t>(offsets_.size()) + 1; }

  /// The file, with catalog object `root`.
  std::string finish(int64_t root) {
    const size_t xref = text_.size();
    // Entry 0 is the head of the free list and no object of ours, hence one entry more than there
    // are offsets.
    text_ += "xref\n0 " + std::to_string(offsets_.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets_) {
      std::string n = std::to_string(offset);
      // Readers find an entry by multiplying, so each has to be exactly 20 bytes, the space before
      // the line break included. Offset 1234 is padded to 0000001234; offsets must fit in ten
      // digits.
      text_ += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    text_ += "trailer\n<< /Size " + std::to_string(offsets_.size() + 1) + " /Root " +
             std::to_string(root) + " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    // The buffer is moved out, so finish() comes last and once: the object is not to be added to
    // afterwards.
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
// Wraps around after ten: item 0 leads to object 4, item 9 to object 13 and item 10 to object 4
// again.
int64_t outlinePage(int64_t i) { return 4 + i % kOutlinePages; }

// Adds the page tree and its pages, objects 3 to 13. The caller must have added exactly two
// objects before, and must add the font and then the content right after, since the pages already
// name them as 14 and 15.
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
  // Stays between 101 and 800, so within the page's height of 842. An item with neighbours 19 and
  // 21 gets 800 - 40 = 760, the next one 758.
  const int64_t top = 800 - (prev + next) % 700;
  std::string item = "<< /Title (" + title + ") /Parent " + ref(parent) + " /Dest [" +
                     ref(page) + " /XYZ 0 " + std::to_string(top) + " 0]";
  // Object numbers start at 1, so 0 can stand for "no neighbour" and the link is left out.
  if (prev > 0) item += " /Prev " + ref(prev);
  if (next > 0) item += " /Next " + ref(next);
  return item + more + " >>";
}

}  // namespace

// Form i is object 7 + i and names the one after it as /F. With 3 levels, 7 draws 8, 8 draws 9,
// and 9 has no resources and fills a rectangle. Expects at least one level, since the shared
// resources name object 7.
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
    // The last dictionary is empty, which ends the chain: with 3 levels, 7 leads to 8, 8 to 9, and
    // 9 to nothing.
    pdf.add(i + 1 < levels ? "<< /Next " + ref(self + 1) + " >>" : "<< >>");
  }
  return pdf.finish(1);
}

std::string RepeatedPagePdf(int64_t times) {
  RawPdf pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Six characters per entry, "3 0 R" and a separator, so the string is allocated once even for a
  // very large `times`.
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
  // Ten characters hold a five-digit reference and its separator; longer ones just make the string
  // grow.
  kids.reserve(static_cast<size_t>(count) * 10);
  // Page i is object 3 + 3i, its font 4 + 3i and its content 5 + 3i.
  for (int64_t i = 0; i < count; ++i) kids += (i == 0 ? "" : " ") + ref(3 + 3 * i);
  pdf.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  for (int64_t i = 0; i < count; ++i) {
    // Page, font and content have to be added in this order, as /Kids above was written for steps
    // of three: page 1 is object 6, its font 7 and its content 8.
    const int64_t page = pdf.next();
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 " +
            ref(page + 1) + " >> >> /Contents " + ref(page + 2) + " >>");
    pdf.add(kFont);
    pdf.addStream("", kText);
  }
  return pdf.finish(1);
}

std::string PageRunsPdf(int64_t count, int64_t run, int64_t pageBytes) {
  RawPdf pdf;
  pdf.add("<< /Type /Catalog /Pages 3 0 R >>");
  pdf.add(kFont);
  std::string kids;
  // The font is object 2, the tree 3; page i is object 4 + 2i, its content 5 + 2i.
  for (int64_t i = 0; i < count; ++i) kids += (i == 0 ? "" : " ") + ref(4 + 2 * i);
  pdf.add("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  for (int64_t i = 0; i < count; ++i) {
    // The integer division numbers the runs: with `run` 3, pages 0 to 2 are run 0 (A4) and pages 3
    // to 5 run 1 (A3). `run` must not be 0.
    const bool a4 = (i / run) % 2 == 0;
    pdf.add(std::string("<< /Type /Page /Parent 3 0 R /MediaBox ") +
            (a4 ? "[0 0 595 842]" : "[0 0 842 1191]") +
            " /Resources << /Font << /F1 2 0 R >> >> /Contents " + ref(5 + 2 * i) + " >>");
    std::string text = "BT /F1 10 Tf 40 800 Td 12 TL\n";
    // Whole lines are added until the text reaches `pageBytes`, so it overshoots by less than a
    // line, plus the closing "ET". The opening line is 29 bytes, so a `pageBytes` of 29 or less
    // gives a page without text.
    for (int64_t line = 0; static_cast<int64_t>(text.size()) < pageBytes; ++line) {
      // The ' operator moves down by the leading that TL set, 12, and then shows the string, so no
      // line needs a position of its own.
      text += "(page " + std::to_string(i + 1) + " line " + std::to_string(line) + ") '\n";
    }
    pdf.addStream("", text + "ET");
  }
  return pdf.finish(1);
}

std::string DeepPageTreePdf(int64_t levels) {
  RawPdf pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  // Node i is object 2 + i, its page 2 + levels + i.
  for (int64_t i = 0; i < levels; ++i) {
    const int64_t node = 2 + i, page = 2 + levels + i;
    std::string body = "<< /Type /Pages";
    if (i > 0) body += " /Parent " + ref(node - 1);
    // /Count covers the node's own page and those of all nodes below: with 3 levels the nodes say
    // 3, 2 and 1. The last node lists only its page.
    body += " /Kids [" + (i + 1 < levels ? ref(node + 1) + " " : "") + ref(page) + "] /Count " +
            std::to_string(levels - i) + " >>";
    pdf.add(body);
  }
  // The pages follow in a loop of their own because their numbers start after the last node; with
  // 3 levels the nodes are 2 to 4 and the pages 5 to 7.
  for (int64_t i = 0; i < levels; ++i) {
    pdf.add("<< /Type /Page /Parent " + ref(2 + i) + " /MediaBox " +
            ((i / 10) % 2 == 0 ? "[0 0 595 842]" : "[0 0 842 1191]") + " >>");
  }
  return pdf.finish(1);
}

std::string ManyAnnotationsPdf(int64_t count) {
  RawPdf pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  std::string annots;
  annots.reserve(static_cast<size_t>(count) * 10);
  // The annotations come after both pages, which take 3 and 4, so annotation i is object 5 + i.
  for (int64_t i = 0; i < count; ++i) annots += (i == 0 ? "" : " ") + ref(5 + i);
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [" + annots + "] >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 1191] >>");
  for (int64_t i = 0; i < count; ++i) {
    // Wrapping at 500 keeps the rectangles on the page, 595 wide: the rightmost edge is 504.
    // Annotation 500 lies exactly over annotation 0.
    const std::string x = std::to_string(i % 500);
    pdf.add("<< /Type /Annot /Subtype /Link /Rect [" + x + " 10 " + std::to_string(i % 500 + 5) +
            " 20] /Border [0 0 0] /Dest [4 0 R /Fit] >>");
  }
  return pdf.finish(1);
}

std::string ObjectStreamPagePdf(ObjectStreamKind kind) {
  // Catalog 1, tree 2, the A4 page 3 at an offset, the A3 page 4 in object stream 5; with
  // kNested, stream 5 sits in object stream 7. Object 6 is the cross-reference stream.
  std::string text = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  // Indexed by object number. 0 means "not written at an offset", which no real object can have
  // because the file header comes first.
  std::vector<size_t> offsets(8, 0);
  auto add = [&](int n, const std::string& body) {
    offsets[static_cast<size_t>(n)] = text.size();
    text += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  };
  auto objectStream = [](const std::string& count, int n, const std::string& body) {
    // An object stream opens with pairs of object number and offset counted from /First. The one
    // object here sits at offset 0, so for object 4 the header is "4 0 " and /First is 4.
    const std::string header = std::to_string(n) + " 0 ";
    const std::string data = header + body;
    return "<< /Type /ObjStm /N " + count + " /First " + std::to_string(header.size()) +
           " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  add(1, "<< /Type /Catalog /Pages 2 0 R >>");
  add(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>");
  const std::string page4 = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 1191] >>";
  // Only the claimed /N differs for kHugeCount; the data holds the one page either way.
  const std::string stream5 =
      objectStream(kind == ObjectStreamKind::kHugeCount ? "2147483647" : "1", 4, page4);
  if (kind == ObjectStreamKind::kNested) {
    // Stream 5 becomes the content of object 7 and gets no offset of its own, so offsets[5] stays
    // 0 and its row below must point into stream 7.
    add(7, objectStream("1", 5, stream5));
  } else {
    add(5, stream5);
  }
  // Rows of /W [1 4 2]: type, offset or stream number, generation or index.
  const size_t xref = text.size();
  // The cross-reference stream lists itself too, so its offset is needed before its rows are
  // built. Nothing may be appended to `text` until object 6 is.
  offsets[6] = xref;
  std::string rows;
  auto row = [&](int type, uint32_t field2, uint16_t field3) {
    rows += static_cast<char>(type);
    // High byte first, as cross-reference streams require: 300 is written as 0, 0, 1, 44.
    for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((field2 >> shift) & 0xFF);
    rows += static_cast<char>(field3 >> 8);
    rows += static_cast<char>(field3 & 0xFF);
  };
  for (int n = 0; n < 8; ++n) {
    if (n == 0) {
      row(0, 0, 65535);
    } else if (n == 4) {
      row(2, 5, 0);
    } else if (n == 5 && kind == ObjectStreamKind::kNested) {
      row(2, 7, 0);
    } else if (offsets[static_cast<size_t>(n)] != 0) {
      row(1, static_cast<uint32_t>(offsets[static_cast<size_t>(n)]), 0);
    } else {
      // Reached only by object 7 when the kind is not kNested: the number is marked free.
      row(0, 0, 0);
    }
  }
  // /Length comes to 56, eight rows of 1 + 4 + 2 bytes.
  text += "6 0 obj\n<< /Type /XRef /Size 8 /W [1 4 2] /Root 1 0 R /Length " +
          std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
  text += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return text;
}

std::string KidsNotPagesPdf() {
  RawPdf pdf;
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [3 0 R 5 0 R 4 0 R] /Count 2 >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>");
  pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 842 1191] >>");
  pdf.add(kFont);
  return pdf.finish(1);
}

std::string FlatOutlinePdf(int64_t entries) {
  RawPdf pdf;
  // Objects 1 to 15 are the catalog, the outline root, the page tree, ten pages, the font and the
  // content. Three entries are thus 16 to 18. With no entries `last` would be 15, but the root
  // then names neither end.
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
    // The middle one of three entries is object 17, with /Prev 16, /Next 18, page object 5 and a
    // height of 800 - 34 = 766.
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
  // "Part" has no siblings, so both neighbours are 0. It has to be added before its sections, and
  // these before the items, for the numbers fixed above to hold.
  pdf.add(outlineItem("Part", first, outlinePage(0), 0, 0,
                      " /First " + ref(part + 1) + " /Last " + ref(part + 2) + " /Count 2"));
  pdf.add(outlineItem("Section 1", part, outlinePage(1), 0, part + 2));
  pdf.add(outlineItem("Section 2", part, outlinePage(2), part + 1, 0));
  for (int64_t i = 0; i < times; ++i) {
    const int64_t self = pdf.next();
    // Every item names "Part" as both its first and last child. The negative /Count marks the item
    // as closed, its size being what opening it would show: "Part" and its two sections.
    pdf.add(outlineItem("Item " + std::to_string(i), 2, outlinePage(i), i > 0 ? self - 1 : 0,
                        i + 1 < times ? self + 1 : 0,
                        " /First " + ref(part) + " /Last " + ref(part) + " /Count -3"));
  }
  return pdf.finish(1);
}

}  // namespace pdf::testing
