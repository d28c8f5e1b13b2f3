#include "pdf/page_tree.h"

#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "base/file.h"
#include "pdf/file_source.h"
#include "pdf/page_list.h"
#include "pdf/test_util.h"
#include "pdf/testing/pdf_builder.h"

namespace pdf {
namespace page_tree_test {
namespace {

using testing::Describe;
using testing::Node;
using testing::RawPdf;

// A document opened the way ReadPageBoundaries opens it.
struct Document {
  base::FilePtr file;
  std::shared_ptr<FileSource> source;
  std::unique_ptr<QPDF> pdf = std::make_unique<QPDF>();
};

// Opens `path`; throws what the library throws.
std::unique_ptr<Document> Open(const std::string& path) {
  auto doc = std::make_unique<Document>();
  auto file = base::OpenFile(path, "rb");
  if (!file) throw std::runtime_error("open " + path + ": " + file.error().message);
  doc->file = std::move(*file);
  doc->source = std::make_shared<FileSource>(path, doc->file.get());
  doc->pdf->setSuppressWarnings(true);
  doc->pdf->processInputSource(doc->source);
  return doc;
}

// What one walk of a document gave: every page, one line each, or the error.
struct Walked {
  std::string pages;
  bool regular = false;
};

Walked Walk(Document& doc, NodeReading reading) {
  Walked w;
  try {
    std::vector<PageBoundaries> pages;
    WalkSummary s = WalkPageTree(*doc.pdf, reading, doc.source, [&](const WalkedPage& page) {
      pages.push_back(BoundariesOf(page));
    });
    w.pages = Describe(pages);
    w.regular = s.Regular;
  } catch (const std::exception& e) {
    w.pages = std::string("error: ") + e.what();
  }
  return w;
}

// A page as the library's page helpers see it: MediaBox, CropBox and Rotate looked up
// along /Parent.
PageBoundaries LibraryView(QPDFObjectHandle page) {
  WalkedPage w{page, EntriesOf(page), {}};
  QPDFPageObjectHelper helper(page);
  for (auto [key, member] : {std::pair{"/MediaBox", &NodeEntries::MediaBox},
                             std::pair{"/CropBox", &NodeEntries::CropBox},
                             std::pair{"/Rotate", &NodeEntries::Rotate}}) {
    QPDFObjectHandle value = helper.getAttribute(key, false);
    if (value.isInitialized() && !value.isNull()) w.Own.*member = value;
  }
  return BoundariesOf(w);
}

// The library's own page list of `doc`, seen through its page helpers.
std::string LibraryPages(const std::vector<QPDFObjectHandle>& pages) {
  std::vector<PageBoundaries> out;
  for (const QPDFObjectHandle& page : pages) out.push_back(LibraryView(page));
  return Describe(out);
}

// The media boxes of `described` pages, one line each.
std::string MediaBoxes(const std::string& described) {
  std::string out;
  size_t at = 0;
  while ((at = described.find("media ", at)) != std::string::npos) {
    at += 6;
    out += described.substr(at, described.find(" crop", at) - at) + "\n";
  }
  return out;
}

// Skimming reads a page dictionary from the file as the library would parse it, and where
// it cannot, the library reads that node: either way a walk gives the same pages.
TEST(WalkPageTreeTest, SkimmingAndLoadingReadEveryPageDictionaryAlike) {
  // Page 3 under root 2; objects 4 and later are for references.
  auto doc = [](const std::string& page, const std::string& root = "",
                std::vector<std::string> more = {}) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 " + root + " >>",
                                        "<< /Type /Page /Parent 2 0 R " + page + " >>"};
    objects.insert(objects.end(), more.begin(), more.end());
    return RawPdf(objects);
  };
  std::string misplaced = RawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 4 4] >>"});
  {
    // Point the table's entry for object 3 at object 4.
    size_t xref = misplaced.find("xref\n");
    size_t entry3 = xref + std::string("xref\n0 5\n").size() + 3 * 20;
    misplaced.replace(entry3, 10, misplaced.substr(entry3 + 20, 10));
  }
  // Object 4's header is damaged, so reading it makes the library rebuild its table by
  // scanning the file; the scan takes the last object 5, written after the table.
  std::string rebuilt = RawPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2 2] >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 3 3] >>"});
  rebuilt.replace(rebuilt.find("4 0 obj"), 7, "4 0 obk");
  rebuilt += "5 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>\nendobj\n";
  Node inherited = testing::Pages({Node{}, testing::Page(Rect{0, 0, 5, 5})});
  inherited.MediaBox = Rect{0, 0, 100, 200};
  inherited.CropBox = Rect{1, 1, 99, 199};
  inherited.Rotate = 270;
  Node indirect = testing::Page(Rect{0, 0, 7, 8});
  indirect.IndirectBoxes = true;
  indirect.TrimBox = Rect{1, 2, 3, 4};
  indirect.UserUnit = 3;

  const std::vector<std::pair<const char*, std::string>> cases = {
      {"builder: flat", testing::BuildPdf(testing::Pages(
                            {testing::Page(Rect{0, 0, 1, 2}), testing::Page(Rect{0, 0, 3, 4})}))},
      {"builder: nested with inherited values",
       testing::BuildPdf(testing::Pages({inherited, testing::Pages({inherited})}))},
      {"builder: indirect boxes", testing::BuildPdf(testing::Pages({indirect}))},
      {"builder: no pages", testing::BuildPdf(testing::Pages({}))},
      {"resources with nested dictionaries and references",
       doc("/Resources << /Font << /F1 4 0 R /F2 << /Type /Font >> >> /ProcSet [/PDF /Text] "
           "/XObject << /Im0 4 0 R >> >> /MediaBox [0 0 10 20]",
           "", {"<< /Type /Font >>"})},
      {"strings with brackets, escapes and hex",
       doc("/A (a (nested) >> ] \\) \\( [) /B <414243> /C [(x) <00>] /MediaBox [0 0 1 2]")},
      {"comments between entries", doc("% a comment >> ]\n/MediaBox % here\n[0 0 3 4]")},
      {"integers followed by keys", doc("/Rotate 90 /StructParents 0 /MediaBox [0 0 5 6]")},
      {"booleans and null values",
       doc("/Hidden true /CropBox null /MediaBox [0 0 1 1]", "/CropBox [0 0 9 9]")},
      {"escaped key name", doc("/Media#42ox [0 0 7 8]")},
      {"indirect box and indirect number",
       doc("/MediaBox 4 0 R /CropBox [0 0 5 0 R 3]", "", {"[1 2 3 4]", "2.5"})},
      {"reference to a null object counts as no entry",
       doc("/CropBox 4 0 R", "/CropBox [1 1 2 2] /MediaBox [0 0 3 3]", {"null"})},
      {"box nested in an array", doc("/MediaBox [[0 0] 1 1]")},
      {"indirect /Kids array",
       RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids 4 0 R /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>", "[3 0 R]"})},
      {"stray # in a name", doc("/Resources << /XObject << /Im#1 4 0 R >> >>", "", {"<< >>"})},
      {"unknown keyword in a value", doc("/Odd [1 foo 2] /MediaBox [0 0 1 1]")},
      {"string left open inside a box", doc("/MediaBox [0 0 1 (1]")},
      {"page stored as a stream",
       doc("/MediaBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream\n<<")},
      {"table pointing at another object", misplaced},
      {"a broken object makes the library rebuild the table, which finds a later page 5",
       rebuilt},
  };
  testing::TempDir dir;
  for (const auto& [name, pdf] : cases) {
    SCOPED_TRACE(name);
    std::string path = dir.Write("in.pdf", pdf);
    Walked skimmed = Walk(*Open(path), NodeReading::Skim);
    Walked loaded = Walk(*Open(path), NodeReading::Load);
    EXPECT_EQ(skimmed.pages, loaded.pages);
    EXPECT_EQ(skimmed.regular, loaded.regular);
    if (loaded.regular) {
      // The library's own walk agrees where the tree is regular.
      auto library = Open(path);
      EXPECT_EQ(LibraryPages(library->pdf->getAllPages()), loaded.pages);
    }
  }
}

// Damaged trees as shops receive them: what the walk makes of each, and that the
// library, once PreparePageList has handed it the tree, gives the same pages with the
// same inherited values.
TEST(WalkPageTreeTest, DamagedTreesAreRepairedAsReadersShowThem) {
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string a = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>";
  const std::string b = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2 2] >>";
  const std::string a4Root = "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 595 842] >>";
  struct Case {
    const char* name;
    std::string pdf;
    std::string media;  // media box of each page, one line each
    bool regular;
  };
  const std::vector<Case> cases = {
      {"regular", RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", a, b}),
       "[0 0 1 1]\n[0 0 2 2]\n", true},
      {"a page listed twice is shown twice",
       RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>", a, b}),
       "[0 0 1 1]\n[0 0 2 2]\n[0 0 1 1]\n", false},
      {"a loop back to the root is dropped",
       RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", a,
               "<< /Type /Page /Parent 5 0 R /MediaBox [0 0 4 4] >>",
               "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 4 0 R 5 0 R] /Count 1 >>"}),
       "[0 0 1 1]\n[0 0 4 4]\n", false},
      {"a loop with no page in it",
       RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"}),
       "", false},
      {"a subtree listed twice is read once",
       RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 3 >>",
               "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1 >>", b,
               "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 1 1] >>"}),
       "[0 0 1 1]\n[0 0 2 2]\n", false},
      {"a page without /Parent inherits from its place",
       RawPdf({catalog, a4Root, "<< /Type /Page >>"}), "[0 0 595 842]\n", false},
      {"a page whose /Parent is itself", RawPdf({catalog, a4Root, "<< /Type /Page /Parent 3 0 R >>"}),
       "[0 0 595 842]\n", false},
      {"a page whose /Parent is an orphan node",
       RawPdf({catalog, a4Root, "<< /Type /Page /Parent 4 0 R >>",
               "<< /Type /Pages /Kids [] /Count 0 /MediaBox [0 0 842 1191] >>"}),
       "[0 0 595 842]\n", false},
      {"an inner node without /Parent",
       RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 595 842] >>",
               "<< /Type /Pages /Kids [4 0 R] /Count 1 >>", "<< /Type /Page /Parent 3 0 R >>"}),
       "[0 0 595 842]\n", false},
      {"a catalog without /Pages takes the page objects in file order",
       RawPdf({"<< /Type /Catalog >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", b, a}),
       "[0 0 2 2]\n[0 0 1 1]\n", false},
      {"a catalog that points at a page",
       RawPdf({"<< /Type /Catalog /Pages 3 0 R >>",
               "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 9 9] >>",
               "<< /Type /Page /Parent 2 0 R >>", b}),
       "[0 0 9 9]\n[0 0 2 2]\n", false},
      {"a direct page dictionary",
       RawPdf({catalog,
               "<< /Type /Pages /Kids [3 0 R << /Type /Page /MediaBox [0 0 5 5] >>] /Count 2 >>",
               a}),
       "[0 0 1 1]\n[0 0 5 5]\n", false},
      {"a page without /Type",
       RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Parent 2 0 R /MediaBox [0 0 7 7] >>"}),
       "[0 0 7 7]\n", false},
      {"kids that are no dictionaries are skipped",
       RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R 42] /Count 4 >>", a, "42"}),
       "[0 0 1 1]\n", false},
      {"a root /Count that lies", RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 9 >>", a}),
       "[0 0 1 1]\n", true},
      {"a string left open in an inner /Kids array leads to no page: the page objects count",
       "%PDF-1.4\n1 0 obj<</Pages 2 0 R/Type/Catalog>>endobj\n2 0 obj<</Kids[3 0 R]/Type/Pages/"
       "Count 1>>endobj\n3 0 obj<</Kids[4 0 R(]/Type/Pages/Parent 2 0 R>>endobj\n4 0 obj<</Type/"
       "Page/Parent 3 0 R/MediaBox[0 0 595 842]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n",
       "[0 0 595 842]\n", false},
      {"a tree that loops to itself before any page: the page objects in file order",
       RawPdf({catalog, "<< /Type /Pages /Kids [2 0 R] /Count 2 >>", b, a}),
       "[0 0 2 2]\n[0 0 1 1]\n", false},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Write("in.pdf", c.pdf);
    Walked skimmed = Walk(*Open(path), NodeReading::Skim);
    EXPECT_EQ(MediaBoxes(skimmed.pages), c.media) << skimmed.pages;
    EXPECT_EQ(skimmed.regular, c.regular);
    EXPECT_EQ(Walk(*Open(path), NodeReading::Load).pages, skimmed.pages);

    auto library = Open(path);
    std::vector<QPDFObjectHandle> prepared;
    EXPECT_NO_THROW(prepared = PreparePageList(*library->pdf));
    EXPECT_EQ(LibraryPages(prepared), skimmed.pages);
    EXPECT_EQ(LibraryPages(library->pdf->getAllPages()), skimmed.pages);
    std::vector<ListedPage> listed = ListPages(*library->pdf);
    EXPECT_EQ(listed.size(), prepared.size());
  }
}

// A page listed several times below the node its /Parent names leaves the tree one whose
// pages are found again by their object numbers (a split copies them so, without the
// library's repair); listed below another node, or with any other damage, it does not.
TEST(WalkPageTreeTest, RepeatedPagesAloneKeepTheTreeFoundByNumbers) {
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string a = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Resources << >> >>";
  struct Case {
    const char* name;
    std::string pdf;
    size_t pages;
    bool repeats;
    bool byNumbers;  // RegularExceptRepeats
  };
  const std::vector<Case> cases = {
      {"regular", RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", a}), 1, false,
       true},
      {"one page listed four times",
       RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R 3 0 R 3 0 R 3 0 R] /Count 4 >>", a}), 4,
       true, true},
      {"listed again below another node",
       RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", a,
               "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R] /Count 1 /Rotate 90 >>"}),
       2, true, false},
      {"listed twice in a tree that also lacks a /Type",
       RawPdf({catalog, "<< /Kids [3 0 R 3 0 R] /Count 2 >>", a}), 2, true, false},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("in.pdf", c.pdf);
    for (NodeReading reading : {NodeReading::Skim, NodeReading::Load, NodeReading::SkimForCopy}) {
      auto doc = Open(path);
      std::vector<QPDFObjGen> pages;
      const WalkSummary s = WalkPageTree(*doc->pdf, reading, doc->source, [&](const WalkedPage& p) {
        pages.push_back(p.Page.getObjGen());
      });
      EXPECT_EQ(pages.size(), c.pages);
      EXPECT_EQ(s.Repeats, c.repeats);
      EXPECT_EQ(s.RegularExceptRepeats, c.byNumbers);
      EXPECT_EQ(s.Regular, c.byNumbers && !c.repeats);
    }
  }
}

// A page whose dictionary holds a value the library cannot take (an integer beyond 64
// bits, nesting deeper than it parses) is read by the library as null. It stays a page,
// with the rest of its dictionary; where the value decides its size, rotation or
// contents, the walk refuses it with an error that names the page.
TEST(WalkPageTreeTest, PagesWithValuesBeyondTheLibraryAreKeptOrRefused) {
  const std::string big = "99999999999999999999999";
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  struct Case {
    const char* name;
    std::string pageTwo;      // entries of page 2 besides /Type and /Parent
    std::string nodeEntries;  // entries of the /Pages node besides /Type, /Kids, /Count
    std::string want;         // media boxes of the pages, or the error
  };
  const std::string a4 = "/MediaBox [0 0 595 842] ";
  const Case cases[] = {
      {"a private key", a4 + "/Foo " + big, "", "[0 0 1 1]\n[0 0 595 842]\n[0 0 2 2]\n"},
      {"/StructParents", a4 + "/StructParents 99999999999999999999", "",
       "[0 0 1 1]\n[0 0 595 842]\n[0 0 2 2]\n"},
      {"/PieceInfo nested 600 deep", a4 + "/PieceInfo " + deep, "",
       "[0 0 1 1]\n[0 0 595 842]\n[0 0 2 2]\n"},
      {"a negative one in an array", a4 + "/Foo [1 -" + big + "]", "",
       "[0 0 1 1]\n[0 0 595 842]\n[0 0 2 2]\n"},
      {"on the node above", "", "/MediaBox [0 0 595 842] /Foo " + big,
       "[0 0 1 1]\n[0 0 595 842]\n[0 0 2 2]\n"},
      {"in /MediaBox", "/MediaBox [0 0 595 " + big + "]", "",
       "error: page 2: the value of /MediaBox cannot be read"},
      {"a 301-digit /MediaBox", "/MediaBox [0 0 595 " + std::string(301, '9') + "]", "",
       "error: page 2: the value of /MediaBox cannot be read"},
      {"in /UserUnit", a4 + "/UserUnit " + big, "",
       "error: page 2: the value of /UserUnit cannot be read"},
      {"in /Rotate", a4 + "/Rotate " + big, "", "error: page 2: the value of /Rotate cannot be read"},
      {"/Contents nested 600 deep", a4 + "/Contents " + deep, "",
       "error: page 2: the value of /Contents cannot be read"},
      {"in the /MediaBox page 2 inherits", "", "/MediaBox [0 0 595 " + big + "] /Foo 1",
       "error: page 2: the value of /MediaBox cannot be read"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("in.pdf", RawPdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 " + c.nodeEntries + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>",
        "<< /Type /Page /Parent 2 0 R " + c.pageTwo + " /Resources 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2 2] >>",
        "<< /ProcSet [/PDF] >>",
    }));
    auto describe = [](const Walked& w) {
      return w.pages.rfind("error: ", 0) == 0 ? w.pages : MediaBoxes(w.pages);
    };
    Walked skimmed = Walk(*Open(path), NodeReading::Skim);
    EXPECT_EQ(describe(skimmed), c.want);
    EXPECT_FALSE(skimmed.regular);
    EXPECT_EQ(Walk(*Open(path), NodeReading::Load).pages, skimmed.pages);
    EXPECT_EQ(Walk(*Open(path), NodeReading::SkimForCopy).pages, skimmed.pages);
    auto library = Open(path);
    try {
      EXPECT_EQ(LibraryPages(PreparePageList(*library->pdf, library->source)), skimmed.pages);
    } catch (const std::exception& e) {
      EXPECT_EQ("error: " + std::string(e.what()), c.want);
    }
  }
}

// The library's own walk recurses once per level and overflows the stack somewhere past
// 20,000 levels; ours does not recurse, and the library is handed a flat tree.
TEST(WalkPageTreeTest, DeepTreesAreWalkedWithoutRecursion) {
  const int depth = 25000;
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
  for (int i = 0; i < depth; ++i) {
    const int self = i + 2;
    std::string node = "<< /Type /Pages /Kids [" + std::to_string(self + 1) + " 0 R] /Count 1";
    if (i > 0) node += " /Parent " + std::to_string(self - 1) + " 0 R";
    if (i == 0) node += " /MediaBox [0 0 595 842]";
    objects.push_back(node + " >>");
  }
  objects.push_back("<< /Type /Page /Parent " + std::to_string(depth + 1) + " 0 R >>");
  testing::TempDir dir;
  std::string path = dir.Write("deep.pdf", RawPdf(objects));

  Walked skimmed = Walk(*Open(path), NodeReading::Skim);
  EXPECT_EQ(MediaBoxes(skimmed.pages), "[0 0 595 842]\n");
  EXPECT_FALSE(skimmed.regular);
  auto library = Open(path);
  EXPECT_EQ(LibraryPages(PreparePageList(*library->pdf)), skimmed.pages);
}

// On every file of the shared corpus: skimming and loading give the same pages; where the
// tree is regular the library's own list agrees; and after PreparePageList the library's
// list is ours on every file.
TEST(WalkPageTreeCorpusTest, AgreesWithTheLibrary) {
  const std::vector<testing::CorpusFile> corpus = testing::Corpus();
  if (corpus.empty()) GTEST_SKIP() << "the shared corpus (corpus/index.tsv) is not there";
  int regular = 0;
  int repaired = 0;
  for (const testing::CorpusFile& file : corpus) {
    SCOPED_TRACE(file.Name);
    std::unique_ptr<Document> skim, load, library;
    try {
      skim = Open(file.Path);
      load = Open(file.Path);
      library = Open(file.Path);
    } catch (const std::exception&) {
      continue;  // the library cannot open it at all
    }
    Walked skimmed = Walk(*skim, NodeReading::Skim);
    Walked loaded = Walk(*load, NodeReading::Load);
    EXPECT_EQ(skimmed.pages, loaded.pages);
    if (skimmed.pages.rfind("error: ", 0) == 0) continue;
    (skimmed.regular ? regular : repaired) += 1;
    try {
      EXPECT_EQ(LibraryPages(PreparePageList(*library->pdf)), skimmed.pages);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the library fails on the prepared list: " << e.what();
    }
  }
  std::cout << "corpus page trees: " << regular << " regular, " << repaired << " repaired\n";
}

}  // namespace
}  // namespace page_tree_test
}  // namespace pdf
