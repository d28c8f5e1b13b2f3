#include "pdf/documents.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFOutlineDocumentHelper.hh>

#include "base/testing/system_error.h"
#include "pdf/outline.h"
#include "pdf/qpdf_tool.h"
#include "pdf/test_util.h"
#include "pdf/testing/pdf_builder.h"
#include "pdf/testing/poppler.h"

namespace pdf {
namespace documents_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::Node;
using testing::RawPdf;
using testing::TempDir;

// --- Fixtures built in code ---------------------------------------------------------

// Three pages; page 1 holds a link to page 3 by an explicit destination and one by a
// named destination; the outline has "Chapter" (page 2) with "Section" (page 3, named
// destination) beneath it. Pages inherit the media box, page 2 has its own.
std::string linkedPdf() {
  return RawPdf({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R /Names << /Dests 12 0 R >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 300] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> /Annots [6 0 R 7 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> /MediaBox [0 0 400 500] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> /Rotate 90 >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] /Dest [5 0 R /Fit] >>",
      "<< /Type /Annot /Subtype /Link /Rect [20 0 30 10] /Border [0 0 0] "
      "/A << /S /GoTo /D (third) >> >>",
      "null",
      "<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 2 >>",
      "<< /Title (Chapter) /Parent 9 0 R /Dest [4 0 R /Fit] /First 11 0 R /Last 11 0 R "
      "/Count 1 >>",
      "<< /Title (Section) /Parent 10 0 R /Dest (third) >>",
      "<< /Names [(third) [5 0 R /XYZ 0 0 0]] >>",
  });
}

// One page with one text field whose widget is the field itself.
std::string formPdf() {
  return RawPdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> /Annots [4 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (x) /Rect [10 10 100 30] "
      "/P 3 0 R >>",
  });
}

// Three pages; the text field "Customer" (value "Jane") has a widget on page 1 and one on
// page 2, the check box "Paid" one on each of pages 2 and 3 (kids of one field), and the
// field "Note" is its own widget on page 3.
std::string sharedFieldsPdf() {
  return RawPdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R 9 0 R 12 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 200 200] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> /Annots [7 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> /Annots [8 0 R 10 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> /Annots [11 0 R 12 0 R] >>",
      "<< /FT /Tx /T (Customer) /V (Jane) /Kids [7 0 R 8 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [10 10 100 30] /P 3 0 R >>",
      "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [10 40 100 60] /P 4 0 R >>",
      "<< /FT /Btn /T (Paid) /V /Yes /Kids [10 0 R 11 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [10 70 30 90] /P 4 0 R /AS /Yes >>",
      "<< /Type /Annot /Subtype /Widget /Parent 9 0 R /Rect [10 70 30 90] /P 5 0 R /AS /Yes >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Note) /V (n) /Rect [10 10 100 30] /P 5 0 R >>",
  });
}

// Two pages whose outline's /Next chain loops.
std::string loopingOutlinePdf() {
  return RawPdf({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Outlines /First 6 0 R /Last 7 0 R /Count 2 >>",
      "<< /Title (One) /Parent 5 0 R /Next 7 0 R /Dest [3 0 R /Fit] >>",
      "<< /Title (Two) /Parent 5 0 R /Next 6 0 R /Prev 6 0 R /Dest [4 0 R /Fit] >>",
  });
}

// Three pages with an outline showing what an item carries: "Open" (page 1, a view
// with numbers and a null, red, bold and italic) holding the closed "Closed" (page 2, a
// view by width) that holds "Inside" (page 3), then "Last" (page 3, no view parameters,
// a colour with a name where a number belongs).
std::string itemPartsPdf() {
  return RawPdf({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 100 100] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Outlines /First 7 0 R /Last 10 0 R /Count 2 >>",
      "<< /Title (Open) /Parent 6 0 R /Next 10 0 R /Dest [3 0 R /XYZ 10 20.5 null] "
      "/C [1 0 0] /F 3 /First 8 0 R /Last 8 0 R /Count 1 >>",
      "<< /Title (Closed) /Parent 7 0 R /Dest [4 0 R /FitH 300] /First 9 0 R /Last 9 0 R "
      "/Count -1 >>",
      "<< /Title (Inside) /Parent 8 0 R /Dest [5 0 R /Fit] >>",
      "<< /Title (Last) /Parent 6 0 R /Prev 7 0 R /Dest [5 0 R /Fit] /C [0 /Red 0.25] >>",
  });
}

// Three pages; the items "One", "Two" and "Three" (pages 1-3) all open the same subtree,
// "Part" (page 2), whose /Parent names "One".
std::string sharedSubtreePdf() {
  return RawPdf({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 100 100] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Outlines /First 7 0 R /Last 9 0 R /Count 3 >>",
      "<< /Title (One) /Parent 6 0 R /Next 8 0 R /Dest [3 0 R /Fit] /First 10 0 R "
      "/Last 10 0 R /Count 1 >>",
      "<< /Title (Two) /Parent 6 0 R /Prev 7 0 R /Next 9 0 R /Dest [4 0 R /Fit] "
      "/First 10 0 R /Last 10 0 R /Count 1 >>",
      "<< /Title (Three) /Parent 6 0 R /Prev 8 0 R /Dest [5 0 R /Fit] /First 10 0 R "
      "/Last 10 0 R /Count 1 >>",
      "<< /Title (Part) /Parent 7 0 R /Dest [4 0 R /Fit] >>",
  });
}

// Two pages whose outline leads out of the document: a web address, another file, a
// program, a script held in a stream (whose /Next go-to leads to page 2), and one plain
// entry on page 2.
std::string outwardOutlinePdf() {
  return RawPdf({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 100 100] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Outlines /First 6 0 R /Last 10 0 R /Count 5 >>",
      "<< /Title (Web) /Parent 5 0 R /Next 7 0 R /A << /S /URI /URI (https://example.org/) >> >>",
      "<< /Title (Other file) /Parent 5 0 R /Prev 6 0 R /Next 8 0 R "
      "/A << /S /GoToR /F (other.pdf) /D [0 /Fit] >> >>",
      "<< /Title (Program) /Parent 5 0 R /Prev 7 0 R /Next 9 0 R "
      "/A << /S /Launch /F (tool.exe) >> >>",
      "<< /Title (Script) /Parent 5 0 R /Prev 8 0 R /Next 10 0 R /A 11 0 R >>",
      "<< /Title (Plain) /Parent 5 0 R /Prev 9 0 R /Dest [4 0 R /Fit] >>",
      "<< /S /JavaScript /JS 12 0 R /Next << /S /GoTo /D [4 0 R /Fit] >> >>",
      "<< /Length 10 >>\nstream\napp.beep()\nendstream",
  });
}

// Four pages; page 1 holds five links, each naming its target another way: a name the
// tree's /Limits rule out (its leaf is unsorted and mislabelled), the same through a
// go-to action, a name in a second leaf, a name of the older /Dests dictionary, and a
// go-to whose named destination is missing but whose structure destination's element is
// drawn on page 4. The links lead to pages 2, 3, 4, 2 and 4.
std::string namedDestinationsPdf() {
  return RawPdf({
      "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 7 0 R >> /Dests << /old [4 0 R /Fit] >> "
      "/StructTreeRoot 11 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 100 100] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> /Annots [10 0 R 13 0 R 14 0 R 15 0 R 16 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> >>",
      "<< /Kids [8 0 R 9 0 R] >>",
      "<< /Limits [(a) (b)] /Names [(zeta) [4 0 R /Fit] (alpha) [5 0 R /XYZ 0 0 0]] >>",
      "<< /Limits [(m) (m)] /Names [(mid) << /D [6 0 R /Fit] >>] >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest (zeta) >>",
      "<< /Type /StructTreeRoot /K 12 0 R >>",
      "<< /Type /StructElem /S /P /P 11 0 R /Pg 6 0 R /K 0 >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 20 10 30] /A << /S /GoTo /D (alpha) >> >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 40 10 50] /Dest (mid) >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 60 10 70] /Dest /old >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 80 10 90] "
      "/A << /S /GoTo /D (missing) /SD [12 0 R /Fit] >> >>",
  });
}

// Three pages sharing one resource dictionary of three images; page n draws image n.
// `inherited`: the pages inherit the dictionary from their node instead of naming it.
std::string sharedResourcesPdf(bool inherited) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      std::string("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 100 100] ") +
          (inherited ? "/Resources << /XObject << /Im1 7 0 R /Im2 8 0 R /Im3 9 0 R >> >> " : "") +
          ">>",
  };
  for (int i = 1; i <= 3; ++i) {
    objects.push_back(std::string("<< /Type /Page /Parent 2 0 R ") +
                      (inherited ? "" : "/Resources 6 0 R ") + "/Contents " +
                      std::to_string(9 + i) + " 0 R >>");
  }
  objects.push_back("<< /XObject << /Im1 7 0 R /Im2 8 0 R /Im3 9 0 R >> >>");
  for (int i = 1; i <= 3; ++i) {
    objects.push_back(
        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Length 1 >>\nstream\nx\nendstream");
  }
  for (int i = 1; i <= 3; ++i) {
    const std::string content = "q 100 0 0 100 0 0 cm /Im" + std::to_string(i) + " Do Q";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream");
  }
  return RawPdf(objects);
}

// Pages of distinct sizes (width = 100 + page number) under a node that gives them a
// crop box and a rotation.
Node numberedPages(int n) {
  Node tree = testing::Pages({});
  tree.CropBox = Rect{5, 5, 95, 95};
  tree.Rotate = 180;
  for (int i = 1; i <= n; ++i) {
    Node page = testing::Page(Rect{0, 0, 100.0 + i, 200});
    page.Text = "page " + std::to_string(i);
    tree.Kids.push_back(page);
  }
  return tree;
}

// --- Reading outputs back ---------------------------------------------------------------

std::unique_ptr<QPDF> openPdf(const std::string& path) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processFile(path.c_str());
  return pdf;
}

// 1-based position of `page` in the page list of `pdf`; 0 when it is not a page.
int pageNumber(QPDF& pdf, QPDFObjectHandle page) {
  if (!page.isIndirect()) return 0;
  const auto& pages = pdf.getAllPages();
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].getObjGen() == page.getObjGen()) return static_cast<int>(i + 1);
  }
  return 0;
}

// The form of `pdf` as text: the fields of /AcroForm /Fields ("Name#n=value", n numbering
// distinct field objects), then per page its widgets, each as its top field and whether
// that field lists it among its kids; a line per page, "-" for a page without widgets.
std::string describeForm(QPDF& pdf) {
  std::map<QPDFObjGen, int> numbers;
  auto label = [&](QPDFObjectHandle field) {
    auto [it, added] = numbers.emplace(field.getObjGen(), static_cast<int>(numbers.size()) + 1);
    std::string text = field.getKey("/T").getUTF8Value() + "#" + std::to_string(it->second);
    QPDFObjectHandle value = field.getKey("/V");
    if (value.isString()) text += "=" + value.getUTF8Value();
    if (value.isName()) text += "=" + value.getName();
    return text;
  };
  std::string out = "fields:";
  for (QPDFObjectHandle field : pdf.getRoot().getKey("/AcroForm").getKey("/Fields").aitems()) {
    out += " " + label(field);
  }
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    out += "\n";
    std::string line;
    for (QPDFObjectHandle annot : page.getKey("/Annots").aitems()) {
      if (!annot.getKey("/Subtype").isNameAndEquals("/Widget")) continue;
      QPDFObjectHandle top = annot;
      for (int depth = 0; top.getKey("/Parent").isDictionary() && depth < 10; ++depth) {
        top = top.getKey("/Parent");
      }
      bool listed = top.getObjGen() == annot.getObjGen();
      for (QPDFObjectHandle kid : top.getKey("/Kids").aitems()) {
        if (kid.getObjGen() == annot.getObjGen()) listed = true;
      }
      if (pageNumber(pdf, annot.getKey("/P")) != pageNumber(pdf, page)) line += " (widget /P elsewhere)";
      line += " " + label(top) + (listed ? "" : " (not a kid)");
    }
    out += line.empty() ? " -" : line;
  }
  return out;
}

// "title -> page" of each outline item, indented by depth, one per line.
std::string describeOutline(QPDF& pdf, QPDFObjectHandle parent, int depth = 0) {
  std::string out;
  for (QPDFObjectHandle item = parent.getKey("/First"); item.isDictionary();
       item = item.getKey("/Next")) {
    QPDFObjectHandle dest = item.getKey("/Dest");
    int page = dest.isArray() ? pageNumber(pdf, dest.getArrayItem(0)) : 0;
    out += std::string(2 * depth, ' ') + item.getKey("/Title").getUTF8Value() + " -> " +
           std::to_string(page) + "\n";
    out += describeOutline(pdf, item, depth + 1);
    if (depth > 10 || out.size() > 10000) break;
  }
  return out;
}

// The output page each link of `page` leads to (0: nowhere), in order.
std::vector<int> linkTargets(QPDF& pdf, QPDFObjectHandle page) {
  std::vector<int> targets;
  for (QPDFObjectHandle link : page.getKey("/Annots").aitems()) {
    QPDFObjectHandle dest = link.getKey("/Dest");
    if (!dest.isArray()) dest = link.getKey("/A").getKey("/D");
    targets.push_back(dest.isArray() ? pageNumber(pdf, dest.getArrayItem(0)) : 0);
  }
  return targets;
}

std::vector<PageBoundaries> boundaries(const std::string& path) {
  auto input = OpenInput(path);
  if (!input) return {};
  auto pages = ReadPageBoundaries(*input, nullptr);
  return pages ? *pages : std::vector<PageBoundaries>{};
}

// --- Merge ------------------------------------------------------------------------------

TEST(MergeFilesTest, PagesInInputOrderWithTheirBoxesAndAnOutlinePerInput) {
  TempDir dir;
  const std::string a = dir.Write("a.pdf", testing::BuildPdf(numberedPages(2)));
  const std::string b = dir.Write("sub/b file.pdf", testing::BuildPdf(numberedPages(3)));
  const std::string out = dir.File("out.pdf");
  auto r = MergeFiles({a, b, a}, out);
  ASSERT_TRUE(r.has_value()) << r.error().message;

  std::vector<PageBoundaries> want = boundaries(a);
  for (const PageBoundaries& p : boundaries(b)) want.push_back(p);
  for (const PageBoundaries& p : boundaries(a)) want.push_back(p);
  ASSERT_EQ(want.size(), 7u);
  EXPECT_EQ(testing::Describe(boundaries(out)), testing::Describe(want));
  EXPECT_EQ(testing::QpdfCheck(out), "");

  auto pdf = openPdf(out);
  EXPECT_EQ(describeOutline(*pdf, pdf->getRoot().getKey("/Outlines")),
            "a.pdf -> 1\nb file.pdf -> 3\na.pdf -> 6\n");
}

// The merge lets go of each input's document once its pages are copied and reads the
// stream data from the files at the end: an encrypted input's contents arrive decrypted,
// and every page shows its own text.
TEST(MergeFilesTest, ContentsOfEveryInputAreReadAtTheEndAlsoFromAnEncryptedOne) {
  TempDir dir;
  const std::string plain = dir.Write("plain.pdf", testing::BuildPdf(numberedPages(3)));
  const std::string locked = dir.File("locked.pdf");
  const testing::ToolRun enc =
      testing::RunQpdf({"--encrypt", "", "owner", "256", "--", plain, locked});
  ASSERT_EQ(enc.exitCode, 0) << enc.out;
  const std::string out = dir.File("out.pdf");
  auto r = MergeFiles({locked, plain, locked}, out);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(testing::QpdfCheck(out), "");

  auto pdf = openPdf(out);
  EXPECT_FALSE(pdf->isEncrypted());
  std::vector<std::string> texts;
  for (QPDFObjectHandle page : pdf->getAllPages()) {
    std::shared_ptr<Buffer> data = page.getKey("/Contents").getStreamData(qpdf_dl_all);
    const std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    const size_t open = text.find('('), close = text.find(')');
    texts.push_back(open == std::string::npos || close == std::string::npos
                        ? text
                        : text.substr(open + 1, close - open - 1));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"page 1", "page 2", "page 3", "page 1", "page 2",
                                             "page 3", "page 1", "page 2", "page 3"}));
}

TEST(MergeFilesTest, LinksAndTheInputsOutlineLeadToTheMergedPages) {
  TempDir dir;
  const std::string linked = dir.Write("linked.pdf", linkedPdf());
  const std::string plain = dir.Write("plain.pdf", testing::BuildPdf(numberedPages(2)));
  const std::string out = dir.File("out.pdf");
  // The linked file twice: each copy's links must lead into its own pages.
  auto r = MergeFiles({plain, linked, linked}, out);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(testing::QpdfCheck(out), "");

  auto pdf = openPdf(out);
  ASSERT_EQ(pdf->getAllPages().size(), 8u);
  for (int first : {3, 6}) {
    SCOPED_TRACE("linked file starting at page " + std::to_string(first));
    QPDFObjectHandle page = pdf->getAllPages()[first - 1];
    QPDFObjectHandle annots = page.getKey("/Annots");
    ASSERT_TRUE(annots.isArray());
    ASSERT_EQ(annots.getArrayNItems(), 2);
    EXPECT_EQ(pageNumber(*pdf, annots.getArrayItem(0).getKey("/Dest").getArrayItem(0)), first + 2);
    // The named destination was made explicit: the merged file has no name tree.
    QPDFObjectHandle named = annots.getArrayItem(1).getKey("/A").getKey("/D");
    ASSERT_TRUE(named.isArray()) << named.unparse();
    EXPECT_EQ(pageNumber(*pdf, named.getArrayItem(0)), first + 2);
  }
  EXPECT_EQ(describeOutline(*pdf, pdf->getRoot().getKey("/Outlines")),
            "plain.pdf -> 1\n"
            "linked.pdf -> 3\n  Chapter -> 4\n    Section -> 5\n"
            "linked.pdf -> 6\n  Chapter -> 7\n    Section -> 8\n");
  // Top-level entries are open, so the files' own entries show.
  EXPECT_EQ(pdf->getRoot().getKey("/Outlines").getKey("/Count").getIntValue(), 7);
}

TEST(MergeFilesTest, FormFieldsOfCopiedPagesStayInTheForm) {
  TempDir dir;
  const std::string form = dir.Write("form.pdf", formPdf());
  const std::string out = dir.File("out.pdf");
  auto r = MergeFiles({form, form}, out);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(testing::QpdfCheck(out), "");

  auto pdf = openPdf(out);
  QPDFObjectHandle fields = pdf->getRoot().getKey("/AcroForm").getKey("/Fields");
  ASSERT_TRUE(fields.isArray());
  std::set<QPDFObjGen> inForm;
  for (QPDFObjectHandle f : fields.aitems()) inForm.insert(f.getObjGen());
  std::set<std::string> names;
  ASSERT_EQ(pdf->getAllPages().size(), 2u);
  for (QPDFObjectHandle page : pdf->getAllPages()) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    ASSERT_TRUE(annots.isArray());
    ASSERT_EQ(annots.getArrayNItems(), 1);
    QPDFObjectHandle widget = annots.getArrayItem(0);
    EXPECT_TRUE(inForm.count(widget.getObjGen())) << "widget not among the form's fields";
    EXPECT_EQ(pageNumber(*pdf, widget.getKey("/P")), pageNumber(*pdf, page));
    names.insert(widget.getKey("/T").getUTF8Value());
  }
  // Two copies of one field are two fields: the library renames the second.
  EXPECT_EQ(names.size(), 2u);
}

// What a reader sees of a document: per page its boxes, rotation and annotations (with
// the pages their links and widgets lead to, and field names), the form's fields and the
// outline with colours and styles. Object numbers are left out.
std::string describeDocument(const std::string& path) {
  auto pdf = openPdf(path);
  std::string out;
  int n = 0;
  for (QPDFObjectHandle page : pdf->getAllPages()) {
    out += "page " + std::to_string(++n) + " " + page.getKey("/MediaBox").unparseResolved() +
           " rotate " + page.getKey("/Rotate").unparseResolved() + "\n";
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle a : annots.aitems()) {
      out += "  " + a.getKey("/Subtype").unparse();
      QPDFObjectHandle dest = a.getKey("/Dest");
      if (!dest.isArray()) dest = a.getKey("/A").getKey("/D");
      if (dest.isArray()) out += " -> " + std::to_string(pageNumber(*pdf, dest.getArrayItem(0)));
      if (a.hasKey("/P")) out += " on " + std::to_string(pageNumber(*pdf, a.getKey("/P")));
      if (a.hasKey("/T")) out += " field " + a.getKey("/T").getUTF8Value();
      out += "\n";
    }
  }
  QPDFObjectHandle fields = pdf->getRoot().getKey("/AcroForm").getKey("/Fields");
  if (fields.isArray()) out += "fields " + std::to_string(fields.getArrayNItems()) + "\n";
  QPDFObjectHandle outlines = pdf->getRoot().getKey("/Outlines");
  out += describeOutline(*pdf, outlines);
  out += "outline count " + outlines.getKey("/Count").unparse() + "\n";
  for (QPDFObjectHandle item = outlines.getKey("/First"); item.isDictionary();
       item = item.getKey("/Next")) {
    out += item.getKey("/C").unparse() + " " + item.getKey("/F").unparse() + "\n";
  }
  return out;
}

// The join writes the merged document with its outline in one write; a reader sees the
// same pages, links, form fields and outline as in the merged file given its outline
// afterwards.
TEST(MergeFilesTest, MergeWithOutlineInOneWriteReadsBackAsMergingThenAddingIt) {
  TempDir dir;
  const std::string linked = dir.Write("linked.pdf", linkedPdf());
  const std::string form = dir.Write("form.pdf", formPdf());
  const std::string plain = dir.Write("plain.pdf", testing::BuildPdf(numberedPages(2)));
  const std::vector<std::string> inputs = {plain, linked, form, linked, form};
  OutlineItem second{"second", 3, true, false, true, 0, 0, 1, {}};
  second.Children = {OutlineItem{"child", 4, false, true, false, 0, 0, 0, {}}};
  const std::vector<OutlineItem> items = {OutlineItem{"first", 1, false, false, true, 1, 0, 0, {}},
                                          second,
                                          OutlineItem{"last", 10, false, false, true, 0, 0, 1, {}}};

  const std::string merged = dir.File("merged.pdf");
  const std::string twoSteps = dir.File("two-steps.pdf");
  ASSERT_TRUE(MergeFiles(inputs, merged).has_value());
  auto added = AddOutline(merged, twoSteps, items);
  ASSERT_TRUE(added.has_value()) << added.error().message;

  const std::string want = describeDocument(twoSteps);
  EXPECT_THAT(want, HasSubstr("/Widget on 6 field name"));
  EXPECT_THAT(want, HasSubstr("/Link -> 5"));
  // Whether the inputs' own outlines were read or left makes no difference: they are
  // replaced.
  for (InputOutlines outlines : {InputOutlines::Keep, InputOutlines::Leave}) {
    SCOPED_TRACE(outlines == InputOutlines::Keep ? "outlines kept" : "outlines left");
    const std::string oneWrite = dir.File("one-write.pdf");
    auto doc = MergeDocuments(inputs, outlines);
    ASSERT_TRUE(doc.has_value()) << doc.error().message;
    EXPECT_EQ(PageCount(*doc), 10);
    auto written = WriteMergedWithOutline(*doc, oneWrite, items);
    ASSERT_TRUE(written.has_value()) << written.error().message;
    EXPECT_EQ(testing::QpdfCheck(oneWrite), "");
    EXPECT_EQ(describeDocument(oneWrite), want);
  }

  // Items the document cannot hold are refused before anything is written.
  auto again = MergeDocuments(inputs);
  ASSERT_TRUE(again.has_value());
  const std::string refused = dir.File("refused.pdf");
  auto r = WriteMergedWithOutline(*again, refused,
                                  {OutlineItem{"beyond", 11, false, false, true, 0, 0, 0, {}}});
  ASSERT_FALSE(r.has_value());
  EXPECT_THAT(r.error().message, HasSubstr("out of range 1-10"));
  EXPECT_FALSE(base::testing::ReadFile(refused).has_value());
}

// A field whose widgets sit on several pages of one input stays one field in the copy:
// both widgets are its kids, it keeps its value, so typing in one shows in the other.
// Only fields of different inputs that share a name are told apart by renaming.
TEST(MergeFilesTest, AFieldWithWidgetsOnSeveralPagesStaysOneField) {
  TempDir dir;
  const std::string form = dir.Write("form.pdf", sharedFieldsPdf());
  struct Case {
    std::string label;
    std::vector<std::string> inputs;  ///< merged; empty: extract `pages` of the form
    std::vector<int64_t> pages;
    std::string form;
  };
  const std::vector<Case> cases = {
      {"merge of one input", {form}, {},
       "fields: Customer#1=Jane Paid#2=/Yes Note#3=n\n"
       " Customer#1=Jane\n Customer#1=Jane Paid#2=/Yes\n Paid#2=/Yes Note#3=n"},
      {"merge of the same input twice", {form, form}, {},
       "fields: Customer#1=Jane Paid#2=/Yes Note#3=n Customer+1#4=Jane Paid+1#5=/Yes Note+1#6=n\n"
       " Customer#1=Jane\n Customer#1=Jane Paid#2=/Yes\n Paid#2=/Yes Note#3=n\n"
       " Customer+1#4=Jane\n Customer+1#4=Jane Paid+1#5=/Yes\n Paid+1#5=/Yes Note+1#6=n"},
      {"extraction of every page", {}, {1, 2, 3},
       "fields: Customer#1=Jane Paid#2=/Yes Note#3=n\n"
       " Customer#1=Jane\n Customer#1=Jane Paid#2=/Yes\n Paid#2=/Yes Note#3=n"},
      {"extraction in another order", {}, {3, 1, 2},
       "fields: Paid#1=/Yes Note#2=n Customer#3=Jane\n"
       " Paid#1=/Yes Note#2=n\n Customer#3=Jane\n Customer#3=Jane Paid#1=/Yes"},
      {"extraction of pages 1 and 2", {}, {1, 2},
       "fields: Customer#1=Jane Paid#2=/Yes\n Customer#1=Jane\n Customer#1=Jane Paid#2=/Yes"},
      {"extraction of page 3 alone", {}, {3}, "fields: Paid#1=/Yes Note#2=n\n Paid#1=/Yes Note#2=n"},
  };
  for (const Case& c : cases) {
    const std::string out = dir.File("out.pdf");
    if (!c.inputs.empty()) {
      auto r = MergeFiles(c.inputs, out);
      ASSERT_TRUE(r.has_value()) << c.label << ": " << r.error().message;
    } else {
      auto source = OpenSource(form);
      ASSERT_TRUE(source.has_value()) << c.label << ": " << source.error().message;
      auto r = ExtractPages(*source, c.pages, out);
      ASSERT_TRUE(r.has_value()) << c.label << ": " << r.error().message;
    }
    EXPECT_EQ(testing::QpdfCheck(out), "") << c.label;
    auto pdf = openPdf(out);
    EXPECT_EQ(describeForm(*pdf), c.form) << c.label;
  }
}

// Two forms whose default font is /Helv, one in Helvetica, the other in Courier: the
// pages of each copy of each form print as their sources, every value in its own font,
// and a field a viewer draws anew finds its own font in the merged form's resources.
TEST(MergeFilesTest, FormsNamingTheirFontsAlikePrintAsTheirSources) {
  if (!testing::PopplerInstalled()) GTEST_SKIP() << "poppler (pdftotext, pdftoppm) is not installed";
  TempDir dir;
  auto form = [](const std::string& baseFont, const std::string& a, const std::string& b) {
    testing::Document doc;
    doc.FormBaseFont = baseFont;
    Node first = testing::Page(Rect{0, 0, 300, 200});
    first.Fields = {{"Name", a, Rect{10, 150, 290, 175}}, {"Total", b, Rect{10, 100, 290, 125}}};
    Node second = testing::Page(Rect{0, 0, 300, 200});
    second.Fields = {{"Note", a + " " + b, Rect{10, 150, 290, 175}}};
    doc.Root = testing::Pages({first, second});
    return doc;
  };
  const std::string helvetica = dir.File("helvetica.pdf");
  const std::string courier = dir.File("courier.pdf");
  ASSERT_TRUE(testing::WritePdf(form("Helvetica", "Alice Adams", "1.00"), helvetica));
  ASSERT_TRUE(testing::WritePdf(form("Courier", "Bob Brown", "232,324.00"), courier));
  const std::vector<std::string> inputs = {helvetica, courier, courier, helvetica};

  const std::string out = dir.File("out.pdf");
  auto r = MergeFiles(inputs, out);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(testing::QpdfCheck(out), "");

  auto text = testing::PopplerText(out);
  ASSERT_TRUE(text.has_value());
  std::vector<std::string> pages(1);
  for (char c : *text) {
    if (c == '\f') {
      pages.emplace_back();
    } else {
      pages.back() += c;
    }
  }
  ASSERT_GE(pages.size(), 8u) << *text;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const bool first = inputs[i] == helvetica;
    const std::string a = first ? "Alice Adams" : "Bob Brown", b = first ? "1.00" : "232,324.00";
    SCOPED_TRACE("copy " + std::to_string(i + 1));
    EXPECT_THAT(pages[2 * i], HasSubstr(a));
    EXPECT_THAT(pages[2 * i], HasSubstr(b));
    EXPECT_THAT(pages[2 * i + 1], HasSubstr(a + " " + b));
    for (int page = 1; page <= 2; ++page) {
      auto want = testing::PopplerPage(inputs[i], page, 50);
      auto got = testing::PopplerPage(out, static_cast<int>(2 * i) + page, 50);
      ASSERT_TRUE(want && got);
      EXPECT_TRUE(*want == *got) << "page " << page << " prints unlike its source";
    }
  }

  // Every field's default appearance names a font of the merged resources, the one its
  // source drew it with.
  auto pdf = openPdf(out);
  QPDFObjectHandle fonts = pdf->getRoot().getKey("/AcroForm").getKey("/DR").getKey("/Font");
  ASSERT_TRUE(fonts.isDictionary());
  std::vector<std::string> used;
  for (QPDFObjectHandle field : pdf->getRoot().getKey("/AcroForm").getKey("/Fields").aitems()) {
    const std::string da = field.getKey("/DA").getUTF8Value();
    const std::string name = da.substr(0, da.find(' '));
    used.push_back(field.getKey("/T").getUTF8Value() + " " +
                   fonts.getKey(name).getKey("/BaseFont").unparse());
  }
  std::sort(used.begin(), used.end());
  EXPECT_THAT(used, ElementsAre("Name /Helvetica", "Name+1 /Courier", "Name+2 /Courier",
                                "Name+3 /Helvetica", "Note /Helvetica", "Note+1 /Courier",
                                "Note+2 /Courier", "Note+3 /Helvetica", "Total /Helvetica",
                                "Total+1 /Courier", "Total+2 /Courier", "Total+3 /Helvetica"));
}

TEST(MergeFilesTest, OutlineEntriesThatLeadOutOfTheInputKeepTheirActions) {
  TempDir dir;
  const std::string plain = dir.Write("plain.pdf", testing::BuildPdf(numberedPages(1)));
  const std::string in = dir.Write("outward.pdf", outwardOutlinePdf());
  const std::string out = dir.File("out.pdf");
  auto r = MergeFiles({plain, in}, out);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(testing::QpdfCheck(out), "");

  auto pdf = openPdf(out);
  ASSERT_EQ(pdf->getAllPages().size(), 3u);
  QPDFObjectHandle entry = pdf->getRoot().getKey("/Outlines").getKey("/Last");
  ASSERT_EQ(entry.getKey("/Title").getUTF8Value(), "outward.pdf");
  std::vector<std::string> got;
  for (QPDFObjectHandle item = entry.getKey("/First"); item.isDictionary();
       item = item.getKey("/Next")) {
    QPDFObjectHandle a = item.getKey("/A");
    std::string line = item.getKey("/Title").getUTF8Value() + ":";
    if (item.getKey("/Dest").isArray()) {
      line += " page " + std::to_string(pageNumber(*pdf, item.getKey("/Dest").getArrayItem(0)));
    }
    if (a.isDictionary()) {
      line += " " + a.getKey("/S").getName();
      for (const char* key : {"/URI", "/F"}) {
        if (a.getKey(key).isString()) line += " " + a.getKey(key).getUTF8Value();
      }
      if (a.getKey("/JS").isStream()) {
        std::shared_ptr<Buffer> js = a.getKey("/JS").getStreamData(qpdf_dl_all);
        line += " " + std::string(reinterpret_cast<const char*>(js->getBuffer()), js->getSize());
      }
      // A go-to chained behind the action leads to the copy of its page.
      QPDFObjectHandle next = a.getKey("/Next");
      if (next.isDictionary()) {
        line += " then page " +
                std::to_string(pageNumber(*pdf, next.getKey("/D").getArrayItem(0)));
      }
    }
    got.push_back(line);
  }
  EXPECT_THAT(got, ElementsAre("Web: /URI https://example.org/", "Other file: /GoToR other.pdf",
                               "Program: /Launch tool.exe",
                               "Script: /JavaScript app.beep() then page 3", "Plain: page 3"));
}

TEST(MergeFilesTest, LinksByNameFindTheirPagesAlsoInADamagedNameTree) {
  TempDir dir;
  const std::string plain = dir.Write("plain.pdf", testing::BuildPdf(numberedPages(1)));
  const std::string in = dir.Write("named.pdf", namedDestinationsPdf());
  const std::string out = dir.File("out.pdf");
  auto r = MergeFiles({plain, in}, out);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(testing::QpdfCheck(out), "");
  auto pdf = openPdf(out);
  ASSERT_EQ(pdf->getAllPages().size(), 5u);
  EXPECT_THAT(linkTargets(*pdf, pdf->getAllPages()[1]), ElementsAre(3, 4, 5, 3, 5));
  // The structure tree stays behind, so no link points into it.
  QPDFObjectHandle page = pdf->getAllPages()[1];
  for (QPDFObjectHandle link : page.getKey("/Annots").aitems()) {
    EXPECT_FALSE(link.getKey("/A").hasKey("/SD"));
  }
}

TEST(MergeFilesTest, InputOutlineKeepsViewsColoursStylesAndClosedItems) {
  TempDir dir;
  const std::string in = dir.Write("parts.pdf", itemPartsPdf());
  const std::string out = dir.File("out.pdf");
  auto r = MergeFiles({in}, out);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(testing::QpdfCheck(out), "");
  auto pdf = openPdf(out);
  // Each item: title, page, the view after the page, colour, style flags, count.
  auto describe = [&](auto& self, QPDFObjectHandle parent, int depth) -> std::string {
    std::string text;
    for (QPDFObjectHandle item = parent.getKey("/First"); item.isDictionary();
         item = item.getKey("/Next")) {
      QPDFObjectHandle dest = item.getKey("/Dest");
      std::string view;
      for (int i = 1; i < dest.getArrayNItems(); ++i) view += " " + dest.getArrayItem(i).unparse();
      text += std::string(2 * depth, ' ') + item.getKey("/Title").getUTF8Value() + " -> " +
              std::to_string(pageNumber(*pdf, dest.getArrayItem(0))) + view;
      for (const char* key : {"/C", "/F", "/Count"}) {
        if (item.hasKey(key)) text += std::string(" ") + key + " " + item.getKey(key).unparse();
      }
      text += "\n" + self(self, item, depth + 1);
      if (depth > 10) break;
    }
    return text;
  };
  QPDFObjectHandle outlines = pdf->getRoot().getKey("/Outlines");
  EXPECT_EQ(describe(describe, outlines, 0),
            "parts.pdf -> 1 /Fit /Count 3\n"
            "  Open -> 1 /XYZ 10 20.5 null /C [ 1 0 0 ] /F 3 /Count 1\n"
            "    Closed -> 2 /FitH 300 /Count -1\n"
            "      Inside -> 3 /Fit\n"
            "  Last -> 3 /Fit /C [ 0 null 0.25 ]\n");
  // The file's entry, "Open" with "Closed", and "Last" show; "Inside" does not.
  EXPECT_EQ(outlines.getKey("/Count").getIntValue(), 4);
}

// Items that lead to one page with one view share one destination in memory; each still
// reads back its own page and view, also when the same input is merged twice and the same
// destinations of the second copy lead to other pages.
TEST(MergeFilesTest, ItemsSharingADestinationEachLeadToTheirOwnPage) {
  TempDir dir;
  const std::string in = dir.Write("parts.pdf", itemPartsPdf());
  const std::string out = dir.File("out.pdf");
  auto r = MergeFiles({in, in}, out);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(testing::QpdfCheck(out), "");
  auto pdf = openPdf(out);
  std::vector<std::string> got;
  auto walk = [&](auto& self, QPDFObjectHandle parent) -> void {
    for (QPDFObjectHandle item = parent.getKey("/First"); item.isDictionary();
         item = item.getKey("/Next")) {
      QPDFObjectHandle dest = item.getKey("/Dest");
      std::string line = item.getKey("/Title").getUTF8Value() + " -> " +
                         std::to_string(pageNumber(*pdf, dest.getArrayItem(0)));
      for (int i = 1; i < dest.getArrayNItems(); ++i) line += " " + dest.getArrayItem(i).unparse();
      got.push_back(line);
      self(self, item);
    }
  };
  walk(walk, pdf->getRoot().getKey("/Outlines"));
  EXPECT_THAT(got, ElementsAre("parts.pdf -> 1 /Fit", "Open -> 1 /XYZ 10 20.5 null",
                               "Closed -> 2 /FitH 300", "Inside -> 3 /Fit", "Last -> 3 /Fit",
                               "parts.pdf -> 4 /Fit", "Open -> 4 /XYZ 10 20.5 null",
                               "Closed -> 5 /FitH 300", "Inside -> 6 /Fit", "Last -> 6 /Fit"));
}

// A subtree that several items open is read once, under the first; the others keep their
// own entries. The walk ends, and the merge costs what the distinct items cost.
TEST(MergeFilesTest, SubtreeSharedBySeveralItemsIsCopiedOnceUnderTheFirst) {
  TempDir dir;
  const std::string in = dir.Write("shared.pdf", sharedSubtreePdf());
  const std::string out = dir.File("out.pdf");
  auto r = MergeFiles({in, in}, out);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(testing::QpdfCheck(out), "");
  auto pdf = openPdf(out);
  EXPECT_EQ(describeOutline(*pdf, pdf->getRoot().getKey("/Outlines")),
            "shared.pdf -> 1\n  One -> 1\n    Part -> 2\n  Two -> 2\n  Three -> 3\n"
            "shared.pdf -> 4\n  One -> 4\n    Part -> 5\n  Two -> 5\n  Three -> 6\n");
}

// A merge for a caller that writes its own outline leaves the inputs' outlines unread;
// written as it is, each input has its entry and nothing beneath.
TEST(MergeFilesTest, MergeLeavingTheInputsOutlinesGivesEachInputABareEntry) {
  TempDir dir;
  const std::string linked = dir.Write("linked.pdf", linkedPdf());
  const std::string out = dir.File("out.pdf");
  auto doc = MergeDocuments({linked, linked}, InputOutlines::Leave);
  ASSERT_TRUE(doc.has_value()) << doc.error().message;
  ASSERT_TRUE(WriteMerged(*doc, out).has_value());
  auto pdf = openPdf(out);
  EXPECT_EQ(describeOutline(*pdf, pdf->getRoot().getKey("/Outlines")),
            "linked.pdf -> 1\nlinked.pdf -> 4\n");
  EXPECT_EQ(testing::QpdfCheck(out), "");
}

TEST(MergeFilesTest, LoopingOutlineOfAnInputEndsTheWalk) {
  TempDir dir;
  const std::string in = dir.Write("loop.pdf", loopingOutlinePdf());
  const std::string out = dir.File("out.pdf");
  auto r = MergeFiles({in}, out);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  auto pdf = openPdf(out);
  EXPECT_EQ(describeOutline(*pdf, pdf->getRoot().getKey("/Outlines")),
            "loop.pdf -> 1\n  One -> 1\n  Two -> 2\n");
  EXPECT_EQ(testing::QpdfCheck(out), "");
}

TEST(MergeFilesTest, FailuresNameTheInputAndLeaveNoOutput) {
  TempDir dir;
  const std::string good = dir.Write("good.pdf", testing::BuildPdf(numberedPages(1)));
  const std::string bad = dir.Write("bad.pdf", "not a pdf at all");
  const std::string empty = dir.Write("nopages.pdf", RawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                             "<< /Type /Pages /Kids [] /Count 0 >>"}));
  const std::string out = dir.File("out.pdf");
  // The checker the other tests rely on does see a broken file.
  EXPECT_NE(testing::QpdfCheck(bad), "");
  struct Case {
    const char* label;
    std::vector<std::string> inputs;
    std::string want;
  };
  const Case cases[] = {
      {"missing input", {good, dir.File("missing.pdf")},
#ifdef _WIN32
       // The system words the reason on Windows.
       "\"" + dir.File("missing.pdf") + "\": "},
#else
       "\"" + dir.File("missing.pdf") + "\": no such file or directory"},
#endif
      {"not a pdf", {good, bad}, "\"" + bad + "\": "},
      {"an input without pages", {good, empty}, "pdf \"" + empty + "\": no pages found"},
      {"the only input without pages", {empty}, "pdf \"" + empty + "\": no pages found"},
      {"no inputs", {}, "no input files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto r = MergeFiles(c.inputs, out);
    ASSERT_FALSE(r.has_value());
    EXPECT_THAT(r.error().message, ::testing::StartsWith(c.want));
    EXPECT_FALSE(base::testing::ReadFile(out).has_value());
  }
}

TEST(MergeFilesTest, OutputMayNameAnInput) {
  TempDir dir;
  const std::string a = dir.Write("a.pdf", testing::BuildPdf(numberedPages(2)));
  const std::string b = dir.Write("b.pdf", testing::BuildPdf(numberedPages(3)));
  auto r = MergeFiles({a, b}, a);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(boundaries(a).size(), 5u);
  EXPECT_EQ(testing::QpdfCheck(a), "");
}

#ifndef _WIN32
// A thousand inputs under a limit of 256 open files, in a child process so the limit
// does not reach the other tests.
TEST(MergeFilesTest, ThousandInputsWithinTwoHundredFiftySixOpenFiles) {
  TempDir dir;
  const std::string bytes = testing::BuildPdf(numberedPages(1));
  std::vector<std::string> inputs;
  for (int i = 0; i < 1000; ++i) inputs.push_back(dir.Write("in" + std::to_string(i) + ".pdf", bytes));
  const std::string out = dir.File("out.pdf");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct rlimit limit = {256, 256};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
    auto r = MergeFiles(inputs, out);
    if (!r) std::fprintf(stderr, "%s\n", r.error().message.c_str());
    _exit(r ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  auto pdf = openPdf(out);
  EXPECT_EQ(pdf->getAllPages().size(), 1000u);
}
#endif

// --- Extraction ------------------------------------------------------------------------

TEST(ExtractPagesTest, PagesInListOrderWithRepeatsAndInheritedBoxes) {
  TempDir dir;
  const std::string in = dir.Write("in.pdf", testing::BuildPdf(numberedPages(5)));
  auto source = OpenSource(in);
  ASSERT_TRUE(source.has_value()) << source.error().message;
  EXPECT_EQ(PageCount(*source), 5);
  const std::vector<PageBoundaries> all = boundaries(in);

  struct Case {
    std::vector<int64_t> pages;
  };
  for (const Case& c : {Case{{1}}, Case{{5, 4, 3}}, Case{{2, 2, 3, 2}}, Case{{1, 2, 3, 4, 5}}}) {
    std::string label;
    for (int64_t p : c.pages) label += std::to_string(p) + " ";
    SCOPED_TRACE("pages " + label);
    const std::string out = dir.File("out " + label + ".pdf");
    auto r = ExtractPages(*source, c.pages, out);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    std::vector<PageBoundaries> want;
    for (int64_t p : c.pages) want.push_back(all[static_cast<size_t>(p - 1)]);
    EXPECT_EQ(testing::Describe(boundaries(out)), testing::Describe(want));
    EXPECT_EQ(testing::QpdfCheck(out), "");
  }
}

// A copy opened for another thread shares the page list of the source it came from and
// extracts the same pages, also from a tree that had to be repaired; a source that served
// more pages than it keeps opened is opened afresh on the way and still extracts rightly.
TEST(ExtractPagesTest, ReopenedSourcesExtractTheSamePages) {
  TempDir dir;
  // A repaired tree: page 4 listed twice, a loop back to the root, an inner node without
  // /Parent whose media box its page inherits.
  const std::string repaired = RawPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R 3 0 R 4 0 R 2 0 R] /Count 3 /MediaBox [0 0 300 400] >>",
      "<< /Type /Pages /Kids [5 0 R] /Count 1 /MediaBox [0 0 500 600] /Rotate 90 >>",
      "<< /Type /Page /Parent 2 0 R >>",
      "<< /Type /Page /Parent 2 0 R >>",
  });
  const struct {
    const char* name;
    std::string pdf;
  } cases[] = {{"regular tree with inherited boxes", testing::BuildPdf(numberedPages(5))},
               {"repaired tree", repaired}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.Write("in.pdf", c.pdf);
    auto first = OpenSource(in);
    ASSERT_TRUE(first.has_value()) << first.error().message;
    auto second = ReopenSource(*first);
    ASSERT_TRUE(second.has_value()) << second.error().message;
    ASSERT_EQ(PageCount(*second), PageCount(*first));
    std::vector<int64_t> all;
    for (int64_t n = PageCount(*first); n >= 1; --n) all.push_back(n);
    ASSERT_TRUE(ExtractPages(*first, all, dir.File("first.pdf")).has_value());
    ASSERT_TRUE(ExtractPages(*second, all, dir.File("second.pdf")).has_value());
    const std::string want = testing::Describe(boundaries(dir.File("first.pdf")));
    EXPECT_EQ(testing::Describe(boundaries(dir.File("second.pdf"))), want);
    std::vector<PageBoundaries> source = boundaries(in);
    std::vector<PageBoundaries> reversed(source.rbegin(), source.rend());
    EXPECT_EQ(want, testing::Describe(reversed));
  }

  Node many = testing::Pages({});
  many.MediaBox = Rect{0, 0, 10, 20};
  const int pages = 10001;
  for (int i = 1; i <= pages; ++i) many.Kids.push_back(Node{});
  many.Kids.back().MediaBox = Rect{0, 0, 30, 40};
  const std::string big = dir.Write("many.pdf", testing::BuildPdf(many));
  auto source = OpenSource(big);
  ASSERT_TRUE(source.has_value()) << source.error().message;
  std::vector<int64_t> most;
  for (int64_t n = 1; n < pages; ++n) most.push_back(n);
  ASSERT_TRUE(ExtractPages(*source, most, dir.File("most.pdf")).has_value());
  ASSERT_TRUE(ExtractPages(*source, {pages, 1}, dir.File("last.pdf")).has_value());
  const std::vector<PageBoundaries> all = boundaries(big);
  ASSERT_EQ(all.size(), static_cast<size_t>(pages));
  EXPECT_EQ(testing::Describe(boundaries(dir.File("last.pdf"))),
            testing::Describe(std::vector<PageBoundaries>{all[pages - 1], all[0]}));
}

// A file that lists one page thousands of times (more than a source serves before it is
// opened afresh), then another page. Each listing becomes a page object of its own with
// the size it inherits, and all of them name the same contents, the same resources (a
// dictionary written into the page becomes one shared object) and the same annotations,
// so what an output costs does not grow with the page once per listing. With `link`, the
// repeated page carries a link to the last page, and the copy goes the library's way.
std::string repeatedPagePdf(int times, bool link) {
  std::string kids;
  for (int i = 0; i < times; ++i) kids += "3 0 R ";
  const std::string content = "BT /F1 12 Tf 10 10 Td (x) Tj ET";
  return RawPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "4 0 R] /Count " + std::to_string(times + 1) +
          " /MediaBox [0 0 300 400] >>",
      std::string("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> ") +
          "/Contents 6 0 R" + (link ? " /Annots [7 0 R]" : "") + " >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] /Resources << >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [4 0 R /Fit] >>",
  });
}

TEST(ExtractPagesTest, PageListedThousandsOfTimesSharesWhatItLeadsTo) {
  const int times = 1100;
  for (bool link : {false, true}) {
    SCOPED_TRACE(link ? "with a link" : "plain");
    TempDir dir;
    const std::string in = dir.Write("in.pdf", repeatedPagePdf(times, link));
    auto source = OpenSource(in);
    ASSERT_TRUE(source.has_value()) << source.error().message;
    ASSERT_EQ(PageCount(*source), times + 1);
    std::vector<int64_t> all;
    for (int64_t n = 1; n <= times + 1; ++n) all.push_back(n);
    const std::string out = dir.File("out.pdf");
    auto r = ExtractPages(*source, all, out);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(testing::QpdfCheck(out), "");
    EXPECT_EQ(testing::Describe(boundaries(out)), testing::Describe(boundaries(in)));

    auto pdf = openPdf(out);
    QPDFObjectHandle kids = pdf->getRoot().getKey("/Pages").getKey("/Kids");
    ASSERT_EQ(kids.getArrayNItems(), times + 1);
    std::set<QPDFObjGen> pages, contents, resources, annots, targets;
    for (int i = 0; i < times; ++i) {
      QPDFObjectHandle page = kids.getArrayItem(i);
      pages.insert(page.getObjGen());
      contents.insert(page.getKey("/Contents").getObjGen());
      resources.insert(page.getKey("/Resources").getObjGen());
      if (!link) continue;
      QPDFObjectHandle annot = page.getKey("/Annots").getArrayItem(0);
      annots.insert(annot.getObjGen());
      targets.insert(annot.getKey("/Dest").getArrayItem(0).getObjGen());
    }
    EXPECT_EQ(pages.size(), static_cast<size_t>(times)) << "a page object per listing";
    EXPECT_EQ(contents.size(), 1u);
    EXPECT_TRUE(contents.begin()->isIndirect());
    if (!link) {
      // The library's way writes a page's own /Resources into every listing; this way
      // writes it once.
      EXPECT_EQ(resources.size(), 1u);
      EXPECT_TRUE(resources.begin()->isIndirect());
    } else {
      EXPECT_EQ(annots.size(), 1u);
      EXPECT_THAT(targets, ElementsAre(kids.getArrayItem(times).getObjGen()));
    }
  }
}

TEST(ExtractPagesTest, PageOutOfRangeIsAnErrorAndWritesNothing) {
  TempDir dir;
  const std::string in = dir.Write("in.pdf", testing::BuildPdf(numberedPages(3)));
  auto source = OpenSource(in);
  ASSERT_TRUE(source.has_value()) << source.error().message;
  const std::string out = dir.File("out.pdf");
  struct Case {
    std::vector<int64_t> pages;
    const char* want;
  };
  for (const Case& c : {Case{{0}, "page 0 is out of range 1-3"},
                        Case{{1, 4}, "page 4 is out of range 1-3"},
                        Case{{-1}, "page -1 is out of range 1-3"},
                        Case{{}, "no pages to extract"}}) {
    SCOPED_TRACE(c.want);
    auto r = ExtractPages(*source, c.pages, out);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.want);
    EXPECT_FALSE(base::testing::ReadFile(out).has_value());
  }
}

TEST(ExtractPagesTest, OutputCarriesOnlyTheSharedResourcesItsPagesUse) {
  for (bool inherited : {false, true}) {
    SCOPED_TRACE(inherited ? "inherited from the node" : "named by every page");
    TempDir dir;
    const std::string in = dir.Write("in.pdf", sharedResourcesPdf(inherited));
    auto source = OpenSource(in);
    ASSERT_TRUE(source.has_value()) << source.error().message;
    const std::string out = dir.File("out.pdf");
    ASSERT_TRUE(ExtractPages(*source, {3, 1}, out).has_value());
    EXPECT_EQ(testing::QpdfCheck(out), "");
    auto pdf = openPdf(out);
    std::vector<std::string> images;
    for (QPDFObjectHandle page : pdf->getAllPages()) {
      std::string names;
      for (const std::string& key : page.getKey("/Resources").getKey("/XObject").getKeys()) {
        names += key;
      }
      images.push_back(names);
    }
    EXPECT_THAT(images, ElementsAre("/Im3", "/Im1"));
    int imageObjects = 0;
    for (QPDFObjectHandle o : pdf->getAllObjects()) {
      if (o.isStream() && o.getDict().getKey("/Subtype").isNameAndEquals("/Image")) ++imageObjects;
    }
    EXPECT_EQ(imageObjects, 2);
  }
}

// Pages of their own resources that all name one font and one image; page 1 also names
// page 2, the page tree node and an object the file does not hold.
std::string longPdf(int pages) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                      "/ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\n"
                                      "stream\nx\nendstream"};
  std::string kids;
  for (int i = 1; i <= pages; ++i) {
    const int page = 4 + 2 * i;  // and its contents right after it
    kids += std::to_string(page) + " 0 R ";
    std::string extra;
    if (i == 1) extra = "/PieceInfo << /X << /Other 8 0 R /Tree 2 0 R /Gone 999999 0 R >> >> ";
    objects.push_back("<< /Type /Page /Parent 2 0 R " + extra +
                      "/Resources << /Font << /F1 4 0 R >> /XObject << /Lg 5 0 R >> >> "
                      "/Contents " + std::to_string(page + 1) + " 0 R >>");
    const std::string content = "BT /F1 9 Tf (page " + std::to_string(i) + ") Tj ET /Lg Do";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                      content + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
               " /MediaBox [0 0 100 100] >>";
  objects[2] = "null";
  return RawPdf(objects);
}

TEST(ExtractPagesTest, LongOutputsHoldEachSharedObjectOnceAndNoOtherPages) {
  TempDir dir;
  const int pages = 2500;  // more than one opening of the source serves
  const std::string in = dir.Write("in.pdf", longPdf(pages));
  auto source = OpenSource(in);
  ASSERT_TRUE(source.has_value()) << source.error().message;
  std::vector<int64_t> all;
  for (int64_t n = 1; n <= pages; ++n) all.push_back(n);
  struct Case {
    const char* name;
    std::vector<int64_t> pages;
    int other;  // the output page page 1's /Other names; 0: none
  };
  for (const Case& c : {Case{"all", all, 2}, Case{"page 1", {1}, 0}, Case{"2 1 2", {2, 1, 2}, 1}}) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.File(std::string(c.name) + ".pdf");
    auto r = ExtractPages(*source, c.pages, out);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(testing::QpdfCheck(out), "");
    auto pdf = openPdf(out);
    std::vector<QPDFObjectHandle> got = pdf->getAllPages();
    ASSERT_EQ(got.size(), c.pages.size());
    std::map<std::string, int> kinds;
    for (QPDFObjectHandle o : pdf->getAllObjects()) {
      QPDFObjectHandle dict = o.isStream() ? o.getDict() : o;
      if (dict.isDictionary() && dict.getKey("/Type").isName()) {
        ++kinds[dict.getKey("/Type").getName()];
      }
    }
    EXPECT_EQ(kinds["/Font"], 1);
    EXPECT_EQ(kinds["/XObject"], 1);
    EXPECT_EQ(kinds["/Page"], static_cast<int>(c.pages.size()));
    EXPECT_EQ(kinds["/Pages"], 1);
    for (size_t i = 0; i < got.size(); i += 997) {
      std::shared_ptr<Buffer> data = got[i].getKey("/Contents").getStreamData();
      const std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      EXPECT_THAT(text, HasSubstr("(page " + std::to_string(c.pages[i]) + ")"));
    }
    const size_t first = static_cast<size_t>(
        std::find(c.pages.begin(), c.pages.end(), 1) - c.pages.begin());
    QPDFObjectHandle x = got[first].getKey("/PieceInfo").getKey("/X");
    EXPECT_EQ(pageNumber(*pdf, x.getKey("/Other")), c.other);
    EXPECT_TRUE(x.getKey("/Tree").isNull());
    EXPECT_FALSE(x.hasKey("/Gone"));
  }
}

TEST(ExtractPagesTest, LinksToExtractedPagesStayAndOthersLeadNowhere) {
  TempDir dir;
  const std::string in = dir.Write("in.pdf", linkedPdf());
  auto source = OpenSource(in);
  ASSERT_TRUE(source.has_value()) << source.error().message;
  struct Case {
    std::vector<int64_t> pages;
    int want;  // page of the output that page 1's link leads to; 0: nowhere
  };
  for (const Case& c : {Case{{1, 3}, 2}, Case{{1, 2}, 0}}) {
    const std::string out = dir.File("out" + std::to_string(c.want) + ".pdf");
    ASSERT_TRUE(ExtractPages(*source, c.pages, out).has_value());
    EXPECT_EQ(testing::QpdfCheck(out), "");
    auto pdf = openPdf(out);
    QPDFObjectHandle first = pdf->getAllPages()[0];
    QPDFObjectHandle link = first.getKey("/Annots").getArrayItem(0);
    EXPECT_EQ(pageNumber(*pdf, link.getKey("/Dest").getArrayItem(0)), c.want);
  }
}

// A value as text with every reference followed (streams by their data), so values of
// two files compare whatever numbers their objects have; a page's /Parent is left out.
std::string resolvedText(QPDFObjectHandle value, int depth = 0) {
  if (depth > 8) return "...";
  if (value.isStream()) {
    std::shared_ptr<Buffer> data = value.getRawStreamData();
    return "stream(" +
           std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()) + ")";
  }
  if (value.isArray()) {
    std::string text = "[";
    for (QPDFObjectHandle item : value.aitems()) text += " " + resolvedText(item, depth + 1);
    return text + " ]";
  }
  if (value.isDictionary()) {
    std::string text = "<<";
    for (auto& [key, item] : value.ditems()) {
      if (key != "/Parent" && !item.isNull()) text += " " + key + " " + resolvedText(item, depth + 1);
    }
    return text + " >>";
  }
  return value.unparseResolved();
}

// Each page of `path` with what it inherits put on it, as resolvedText.
std::vector<std::string> resolvedPages(const std::string& path) {
  auto pdf = openPdf(path);
  pdf->pushInheritedAttributesToPage();
  std::vector<std::string> pages;
  for (QPDFObjectHandle page : pdf->getAllPages()) pages.push_back(resolvedText(page));
  return pages;
}

// Numbers kept as objects of their own (box corners, a rotation, a unit, a node's
// inherited box and rotation) are written as the numbers they are: every copied page
// reads back equal to its source page.
TEST(ExtractPagesTest, IndirectNumbersOfPagesReadBackEqualToTheSource) {
  TempDir dir;
  const std::string in = dir.Write("in.pdf", RawPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox 12 0 R /Rotate 13 0 R >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [5 0 R 6 0 R 7 0 R 8 0 R] /Rotate 9 0 R "
      "/UserUnit 10 0 R /CropBox [1 1 7 0 R 11 0 R] /Resources << >> /Contents 14 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 15 0 R >>",
      "10", "20", "300", "400", "90", "2", "350",
      "[0 0 200 250]", "180",
      "<< /Length 9 >>\nstream\n(page 1) \nendstream",
      "<< /Length 9 >>\nstream\n(page 2) \nendstream",
  }));
  const std::vector<std::string> source = resolvedPages(in);
  ASSERT_EQ(source.size(), 2u);
  auto opened = OpenSource(in);
  ASSERT_TRUE(opened.has_value()) << opened.error().message;
  for (const std::vector<int64_t>& pages : {std::vector<int64_t>{1}, {2, 1}, {1, 2, 1}}) {
    std::string label;
    for (int64_t p : pages) label += std::to_string(p) + " ";
    SCOPED_TRACE("pages " + label);
    const std::string out = dir.File("out " + label + ".pdf");
    ASSERT_TRUE(ExtractPages(*opened, pages, out).has_value());
    EXPECT_EQ(testing::QpdfCheck(out), "");
    std::vector<std::string> want;
    for (int64_t p : pages) want.push_back(source[static_cast<size_t>(p - 1)]);
    EXPECT_EQ(resolvedPages(out), want);
  }
}

TEST(ExtractPagesTest, LinksByNameFindTheirPagesAlsoInADamagedNameTree) {
  TempDir dir;
  const std::string in = dir.Write("named.pdf", namedDestinationsPdf());
  auto source = OpenSource(in);
  ASSERT_TRUE(source.has_value()) << source.error().message;
  struct Case {
    std::vector<int64_t> pages;
    std::vector<int> want;  // output pages page 1's links lead to; 0: nowhere
  };
  for (const Case& c : {Case{{1, 2, 3, 4}, {2, 3, 4, 2, 4}}, Case{{1, 4}, {0, 0, 2, 0, 2}}}) {
    SCOPED_TRACE("pages " + std::to_string(c.pages.size()));
    const std::string out = dir.File("out" + std::to_string(c.pages.size()) + ".pdf");
    auto r = ExtractPages(*source, c.pages, out);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(testing::QpdfCheck(out), "");
    auto pdf = openPdf(out);
    EXPECT_EQ(linkTargets(*pdf, pdf->getAllPages()[0]), c.want);
  }
}

TEST(CollectPagesTest, SelectionTextsInOrder) {
  TempDir dir;
  const std::string in = dir.Write("in.pdf", testing::BuildPdf(numberedPages(6)));
  const std::vector<PageBoundaries> all = boundaries(in);
  struct Case {
    std::vector<std::string> selection;
    std::vector<int> pages;  // empty: an error is expected
    std::string error;
  };
  const Case cases[] = {
      {{}, {1, 2, 3, 4, 5, 6}, ""},
      {{"2-4", "6"}, {2, 3, 4, 6}, ""},
      {{"5-3", "1"}, {5, 4, 3, 1}, ""},
      {{"3-3"}, {3}, ""},
      {{"7"}, {}, "page 7 is out of range 1-6"},
      {{"2-9"}, {}, "page 9 is out of range 1-6"},
      {{"0-2"}, {}, "page 0 is out of range 1-6"},
      {{"x"}, {}, "invalid page selection \"x\""},
      {{"1-"}, {}, "invalid page selection \"1-\""},
      {{""}, {}, "invalid page selection \"\""},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& s : c.selection) label += "[" + s + "]";
    SCOPED_TRACE(label);
    const std::string out = dir.File("out.pdf");
    auto r = CollectPages(in, c.selection, out);
    if (!c.error.empty()) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error().message;
    std::vector<PageBoundaries> want;
    for (int p : c.pages) want.push_back(all[static_cast<size_t>(p - 1)]);
    EXPECT_EQ(testing::Describe(boundaries(out)), testing::Describe(want));
  }
}

TEST(PageCountOfFileTest, CountsPagesAndReportsUnreadableFiles) {
  TempDir dir;
  const std::string in = dir.Write("in.pdf", testing::BuildPdf(numberedPages(4)));
  auto n = PageCountOfFile(in);
  ASSERT_TRUE(n.has_value()) << n.error().message;
  EXPECT_EQ(*n, 4);
  auto missing = PageCountOfFile(dir.File("missing.pdf"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(base::testing::IsSystemError(missing.error().message, "", "no such file or directory"));
  auto bad = PageCountOfFile(dir.Write("bad.pdf", "not a pdf"));
  EXPECT_FALSE(bad.has_value());
}

}  // namespace
}  // namespace documents_test
}  // namespace pdf
