// What travels with copied pages from their source's catalog: optional content (hidden
// layers stay hidden, checked by poppler's rendering of the text), output intents, the
// language, page labels and named destinations, through extraction (both ways of
// writing) and merging.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>

#include "pdf/documents.h"
#include "pdf/qpdf_tool.h"
#include "pdf/test_util.h"
#include "pdf/testing/pdf_builder.h"

namespace pdf {
namespace catalog_copy_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::RawPdf;
using testing::TempDir;
using testing::Node;

std::string stream(const std::string& content) {
  return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
         "\nendstream";
}

// Text `word` drawn inside the optional-content group `tag` (none: outside any group).
std::string shown(const std::string& word, const std::string& tag, int y) {
  const std::string text =
      "BT /F1 12 Tf 10 " + std::to_string(y) + " Td (" + word + ") Tj ET";
  return tag.empty() ? text : "/OC /" + tag + " BDC " + text + " EMC";
}

// Three pages with layers: page 1 draws SHOWN in group Visible and SECRET in group Hidden,
// which the default configuration turns off; page 2 draws PLAIN and holds a link (so an
// output with it is written by the library, one without it directly); page 3 draws
// THIRD in group Third. The catalog has an output intent, a language, page labels i, ii,
// A-5 and a named destination "top" on each page (p1, p2, p3). `prefix` starts every word
// and group name, `baseOff` writes the same default state as a base state of off with
// Visible and Third on.
std::string layeredPdf(const std::string& prefix = "", bool baseOff = false) {
  const std::string d =
      baseOff ? "<< /BaseState /OFF /ON [5 0 R 7 0 R] /Order [5 0 R [(Sub) 6 0 R] 7 0 R] >>"
              : "<< /OFF [6 0 R] /Order [5 0 R [(Sub) 6 0 R] 7 0 R] /RBGroups [[5 0 R 7 0 R]] >>";
  const std::string resources1 = "<< /Font << /F1 8 0 R >> /Properties << /oc1 5 0 R /oc2 6 0 R >> >>";
  const std::string resources3 = "<< /Font << /F1 8 0 R >> /Properties << /oc3 7 0 R >> >>";
  return RawPdf({
      "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R] /D " + d +
          " >> /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
          "/OutputConditionIdentifier (FOGRA39) >>] /Lang (de-DE) "
          "/PageLabels << /Nums [0 << /S /r >> 2 << /P (A-) /St 5 >>] >> "
          "/Names << /Dests << /Names [(p1) [3 0 R /Fit] (p2) [4 0 R /Fit] (p3) [9 0 R /Fit] "
          "(top) [3 0 R /Fit]] >> >> >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 9 0 R] /Count 3 /MediaBox [0 0 300 100] >>",
      "<< /Type /Page /Parent 2 0 R /Resources " + resources1 + " /Contents 10 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 8 0 R >> >> /Contents 11 0 R "
      "/Annots [<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Dest [3 0 R /Fit] >>] >>",
      "<< /Type /OCG /Name (" + prefix + "Visible) >>",
      "<< /Type /OCG /Name (" + prefix + "Hidden) >>",
      "<< /Type /OCG /Name (" + prefix + "Third) >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /Resources " + resources3 + " /Contents 12 0 R >>",
      stream(shown(prefix + "SHOWN", "oc1", 60) + " " + shown(prefix + "SECRET", "oc2", 30)),
      stream(shown(prefix + "PLAIN", "", 60)),
      stream(shown(prefix + "THIRD", "oc3", 60)),
  });
}

// The text poppler renders of `path`, hidden layers left out; nothing without poppler.
std::optional<std::string> renderedText(const std::string& path) {
#ifdef _WIN32
  return std::nullopt;  // no poppler beside the Windows build
#endif
  if (!std::filesystem::exists("/usr/bin/pdftotext")) return std::nullopt;
  const std::string command = "/usr/bin/pdftotext -q '" + path + "' - 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  ::pclose(pipe);
  return text;
}

std::unique_ptr<QPDF> openPdf(const std::string& path) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processFile(path.c_str());
  return pdf;
}

// The names of the groups in `list` (nested lists in brackets, labels in quotes).
std::string groupNames(QPDFObjectHandle list) {
  if (!list.isArray()) return "-";
  std::string out;
  for (QPDFObjectHandle item : list.aitems()) {
    if (!out.empty()) out += " ";
    if (item.isArray()) {
      out += "[" + groupNames(item) + "]";
    } else if (item.isString()) {
      out += "'" + item.getUTF8Value() + "'";
    } else {
      out += item.getKey("/Name").getUTF8Value();
    }
  }
  return out;
}

// The page labels as "page:prefix/style/start" entries.
std::string labels(QPDF& pdf) {
  QPDFObjectHandle nums = pdf.getRoot().getKey("/PageLabels").getKey("/Nums");
  if (!nums.isArray()) return "-";
  std::string out;
  for (int i = 0; i + 1 < nums.getArrayNItems(); i += 2) {
    QPDFObjectHandle style = nums.getArrayItem(i + 1);
    out += std::to_string(nums.getArrayItem(i).getIntValue()) + ":" +
           (style.getKey("/P").isString() ? style.getKey("/P").getUTF8Value() : "") + "/" +
           (style.getKey("/S").isName() ? style.getKey("/S").getName().substr(1) : "") + "/" +
           (style.getKey("/St").isInteger() ? std::to_string(style.getKey("/St").getIntValue())
                                            : "1") +
           " ";
  }
  return out;
}

// The named destinations as "name>page" entries (0: no page of the document).
std::string destinations(QPDF& pdf) {
  QPDFObjectHandle names = pdf.getRoot().getKey("/Names").getKey("/Dests").getKey("/Names");
  if (!names.isArray()) return "-";
  const std::vector<QPDFObjectHandle>& pages = pdf.getAllPages();
  std::string out;
  for (int i = 0; i + 1 < names.getArrayNItems(); i += 2) {
    QPDFObjectHandle page = names.getArrayItem(i + 1).getArrayItem(0);
    int n = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
      if (page.isIndirect() && pages[p].getObjGen() == page.getObjGen()) n = int(p + 1);
    }
    out += names.getArrayItem(i).getUTF8Value() + ">" + std::to_string(n) + " ";
  }
  return out;
}

TEST(CatalogCopyTest, ExtractedPagesKeepLayersIntentLanguageLabelsAndNames) {
  TempDir dir;
  const std::string in = dir.Write("layers.pdf", layeredPdf());
  auto source = OpenSource(in);
  ASSERT_TRUE(source.has_value()) << source.error().message;
  struct Case {
    std::vector<int64_t> pages;
    const char* groups;  // the output's groups
    const char* off;     // hidden by default
    const char* order;
    const char* labels;
    const char* names;
  };
  const Case cases[] = {
      // Written by the library (page 2 has a link).
      {{1, 2}, "Visible Hidden", "Hidden", "Visible ['Sub' Hidden]", "0:/r/1 ", "p1>1 p2>2 top>1 "},
      {{2, 1}, "Visible Hidden", "Hidden", "Visible ['Sub' Hidden]", "0:/r/2 1:/r/1 ",
       "p1>2 p2>1 top>2 "},
      // Written directly.
      {{1, 3}, "Visible Hidden Third", "Hidden", "Visible ['Sub' Hidden] Third",
       "0:/r/1 1:A-//5 ", "p1>1 p3>2 top>1 "},
      {{3}, "Third", "", "Third", "0:A-//5 ", "p3>1 "},
  };
  for (const Case& c : cases) {
    std::string label;
    for (int64_t n : c.pages) label += std::to_string(n);
    SCOPED_TRACE("pages " + label);
    const std::string out = dir.File("out" + label + ".pdf");
    auto r = ExtractPages(*source, c.pages, out);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(testing::QpdfCheck(out), "");
    auto pdf = openPdf(out);
    QPDFObjectHandle root = pdf->getRoot();
    QPDFObjectHandle oc = root.getKey("/OCProperties");
    EXPECT_EQ(groupNames(oc.getKey("/OCGs")), c.groups);
    EXPECT_EQ(groupNames(oc.getKey("/D").getKey("/OFF")), std::string(c.off).empty() ? "" : c.off);
    EXPECT_EQ(groupNames(oc.getKey("/D").getKey("/Order")), c.order);
    EXPECT_EQ(root.getKey("/OutputIntents").getArrayItem(0).getKey("/OutputConditionIdentifier")
                  .getUTF8Value(),
              "FOGRA39");
    EXPECT_EQ(root.getKey("/Lang").getUTF8Value(), "de-DE");
    EXPECT_EQ(labels(*pdf), c.labels);
    EXPECT_EQ(destinations(*pdf), c.names);
    if (auto text = renderedText(out)) {
      EXPECT_THAT(*text, Not(HasSubstr("SECRET")));
      if (c.pages.front() == 1) {
        EXPECT_THAT(*text, HasSubstr("SHOWN"));
      }
    }
  }
}

TEST(CatalogCopyTest, MergedInputsKeepEachInputsHiddenLayersLabelsAndNames) {
  TempDir dir;
  const std::string a = dir.Write("a.pdf", layeredPdf("a"));
  const std::string b = dir.Write("b.pdf", layeredPdf("b", /*baseOff=*/true));
  const std::string plain =
      dir.Write("plain.pdf", testing::BuildPdf(testing::Pages({testing::Page(Rect{0, 0, 100, 100})})));
  const std::string out = dir.File("out.pdf");
  auto r = MergeFiles({a, plain, b}, out);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(testing::QpdfCheck(out), "");
  auto pdf = openPdf(out);
  QPDFObjectHandle root = pdf->getRoot();
  QPDFObjectHandle oc = root.getKey("/OCProperties");
  EXPECT_EQ(groupNames(oc.getKey("/OCGs")), "aVisible aHidden aThird bVisible bHidden bThird");
  EXPECT_EQ(groupNames(oc.getKey("/D").getKey("/OFF")), "aHidden bHidden");
  EXPECT_EQ(groupNames(oc.getKey("/D").getKey("/Order")),
            "aVisible ['Sub' aHidden] aThird bVisible ['Sub' bHidden] bThird");
  EXPECT_EQ(root.getKey("/Lang").getUTF8Value(), "de-DE");
  EXPECT_TRUE(root.getKey("/OutputIntents").isArray());
  // Each input's labels on its own pages, plain numbers for the input without any.
  EXPECT_EQ(labels(*pdf), "0:/r/1 2:A-//5 3:/D/1 4:/r/1 6:A-//5 ");
  EXPECT_EQ(destinations(*pdf), "p1>1 p1 (2)>5 p2>2 p2 (2)>6 p3>3 p3 (2)>7 top>1 top (2)>5 ");
  if (auto text = renderedText(out)) {
    EXPECT_THAT(*text, HasSubstr("aSHOWN"));
    EXPECT_THAT(*text, HasSubstr("bSHOWN"));
    EXPECT_THAT(*text, HasSubstr("bTHIRD"));
    EXPECT_THAT(*text, Not(HasSubstr("SECRET")));
  }
}

// Print settings travel with the pages: an extraction keeps them, asking to print the
// pages its source asked to print, in its own numbers; a merge takes the first input's,
// prints each page as its input would, and keeps a number of copies all inputs agree on.
TEST(CatalogCopyTest, PrintSettingsFollowThePages) {
  TempDir dir;
  auto document = [](bool form, const std::string& preferences) {
    testing::Document doc;
    doc.Root = testing::Pages({});
    for (int i = 1; i <= 5; ++i) {
      Node page = testing::Page(Rect{0, 0, 100.0 + i, 200});
      page.Text = "page " + std::to_string(i);
      if (form && i == 1) page.Fields = {{"Name", "x", Rect{10, 10, 90, 30}}};
      doc.Root.Kids.push_back(page);
    }
    if (!preferences.empty()) doc.Catalog = "/ViewerPreferences << " + preferences + " >>";
    return doc;
  };
  const std::string settings =
      "/PrintScaling /None /Duplex /DuplexFlipLongEdge /NumCopies 2 /PickTrayByPDFSize true "
      "/PrintPageRange [2 3 5 5]";
  // The source's settings, with `range` as their /PrintPageRange (keys in the order read).
  auto kept = [](const std::string& range) {
    return "<< /Duplex /DuplexFlipLongEdge /NumCopies 2 /PickTrayByPDFSize true " +
           (range.empty() ? std::string() : "/PrintPageRange [ " + range + " ] ") +
           "/PrintScaling /None >>";
  };
  const std::string plainSource = dir.File("plain.pdf"), formSource = dir.File("form.pdf");
  const std::string bare = dir.File("bare.pdf");
  ASSERT_TRUE(testing::WritePdf(document(false, settings), plainSource));
  ASSERT_TRUE(testing::WritePdf(document(true, settings), formSource));
  ASSERT_TRUE(testing::WritePdf(document(false, ""), bare));
  auto preferences = [](const std::string& path) {
    return openPdf(path)->getRoot().getKey("/ViewerPreferences").unparseResolved();
  };

  struct Extraction {
    std::vector<int64_t> pages;
    std::string want;
  };
  const Extraction extractions[] = {
      {{2, 3}, kept("")},  // every page printed: no range
      {{1, 2, 3}, kept("2 3")},
      {{5, 4, 1, 3}, kept("1 1 4 4")},
      {{1, 4}, kept("")},  // none of the pages: no range can ask for none
      {{3, 3, 2}, kept("")},
  };
  // The plain source is written directly, the one with a form through the library.
  for (const std::string& in : {plainSource, formSource}) {
    auto source = OpenSource(in);
    ASSERT_TRUE(source.has_value()) << source.error().message;
    for (const Extraction& c : extractions) {
      std::string label;
      for (int64_t n : c.pages) label += std::to_string(n);
      SCOPED_TRACE(in + " pages " + label);
      const std::string out = dir.File("out" + label + ".pdf");
      auto r = ExtractPages(*source, c.pages, out);
      ASSERT_TRUE(r.has_value()) << r.error().message;
      EXPECT_EQ(testing::QpdfCheck(out), "");
      EXPECT_EQ(preferences(out), c.want);
    }
  }
  auto bareSource = OpenSource(bare);
  ASSERT_TRUE(bareSource.has_value());
  ASSERT_TRUE(ExtractPages(*bareSource, {1, 2}, dir.File("bare-out.pdf")).has_value());
  EXPECT_EQ(preferences(dir.File("bare-out.pdf")), "null");

  struct Merge {
    std::vector<std::string> inputs;
    std::string want;
  };
  const Merge merges[] = {
      {{plainSource, formSource}, kept("2 3 5 5 7 8 10 10")},
      // The input without settings prints its page and makes one copy.
      {{plainSource, bare, formSource},
       "<< /Duplex /DuplexFlipLongEdge /PickTrayByPDFSize true "
       "/PrintPageRange [ 2 3 5 10 12 13 15 15 ] /PrintScaling /None >>"},
      {{bare, plainSource}, "<< /PrintPageRange [ 1 5 7 8 10 10 ] >>"},
      {{bare, bare}, "null"},
  };
  for (const Merge& c : merges) {
    SCOPED_TRACE(std::to_string(c.inputs.size()) + " inputs, first " + c.inputs.front());
    const std::string out = dir.File("merged.pdf");
    auto r = MergeFiles(c.inputs, out);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(preferences(out), c.want);
  }
}

// A PDF/X file's identification (its /GTS_ information entries, /Trapped and its XMP
// metadata) stays with outputs of its pages; a merge keeps it only when every input says
// the same, with the first input's metadata.
TEST(CatalogCopyTest, PdfxIdentificationStaysWhereItStillHolds) {
  TempDir dir;
  auto document = [](bool form, const std::string& info, const std::string& xmp) {
    testing::Document doc;
    Node first = testing::Page(Rect{0, 0, 100, 200});
    if (form) first.Fields = {{"Name", "x", Rect{10, 10, 90, 30}}};
    doc.Root = testing::Pages({first, testing::Page(Rect{0, 0, 120, 200})});
    doc.Info = info;
    doc.Metadata = xmp;
    return doc;
  };
  const std::string x4 = "/GTS_PDFXVersion (PDF/X-4) /GTS_PDFXConformance (PDF/X-4) /Trapped /False /Title (One)";
  const std::string xmp1 = "<?xpacket begin?><x:xmpmeta><pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion>one</x:xmpmeta>";
  const std::string xmp2 = "<?xpacket begin?><x:xmpmeta><pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion>two</x:xmpmeta>";
  const std::string pdfx = dir.File("x.pdf"), pdfxForm = dir.File("xform.pdf");
  const std::string x1a = dir.File("x1a.pdf"), plain = dir.File("plain.pdf");
  ASSERT_TRUE(testing::WritePdf(document(false, x4, xmp1), pdfx));
  ASSERT_TRUE(testing::WritePdf(document(true, x4 + " /Author (Two)", xmp2), pdfxForm));
  ASSERT_TRUE(testing::WritePdf(document(false, "/GTS_PDFXVersion (PDF/X-1a:2001) /Trapped /False", xmp1), x1a));
  // Metadata, but no PDF/X file: outputs go without it, as before.
  ASSERT_TRUE(testing::WritePdf(document(false, "/Title (Plain)", xmp1), plain));
  // The identification as "info | metadata".
  auto identification = [](const std::string& path) {
    auto pdf = openPdf(path);
    QPDFObjectHandle info = pdf->getTrailer().getKey("/Info");
    std::string out = info.isDictionary() ? info.unparseResolved() : "no info";
    QPDFObjectHandle xmp = pdf->getRoot().getKey("/Metadata");
    if (!xmp.isStream()) return out + " | no metadata";
    std::shared_ptr<Buffer> data = xmp.getStreamData();
    return out + " | " + std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()) +
           " " + xmp.getDict().getKey("/Subtype").unparse();
  };
  const std::string kept4 =
      "<< /GTS_PDFXConformance (PDF/X-4) /GTS_PDFXVersion (PDF/X-4) /Trapped /False >>";
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {pdfx, kept4 + " | " + xmp1 + " /XML"},
           {pdfxForm, kept4 + " | " + xmp2 + " /XML"},
           {plain, "no info | no metadata"}}) {
    SCOPED_TRACE(in);
    auto source = OpenSource(in);
    ASSERT_TRUE(source.has_value()) << source.error().message;
    const std::string out = dir.File("out.pdf");
    ASSERT_TRUE(ExtractPages(*source, {2}, out).has_value());
    EXPECT_EQ(testing::QpdfCheck(out), "");
    EXPECT_EQ(identification(out), want);
  }

  struct Merge {
    std::vector<std::string> inputs;
    std::string want;
  };
  const Merge merges[] = {
      {{pdfx, pdfxForm}, kept4 + " | " + xmp1 + " /XML"},
      {{pdfxForm, pdfx, pdfx}, kept4 + " | " + xmp2 + " /XML"},
      {{pdfx, x1a}, "no info | no metadata"},
      {{pdfx, plain}, "no info | no metadata"},
      {{plain, pdfx}, "no info | no metadata"},
  };
  for (const Merge& c : merges) {
    SCOPED_TRACE(std::to_string(c.inputs.size()) + " inputs, first " + c.inputs.front());
    const std::string out = dir.File("merged.pdf");
    ASSERT_TRUE(MergeFiles(c.inputs, out).has_value());
    EXPECT_EQ(identification(out), c.want);
  }
}

}  // namespace
}  // namespace catalog_copy_test
}  // namespace pdf
