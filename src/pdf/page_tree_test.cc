#include "pdf/page_tree.h"

#include <memory>
#include <optional>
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
#include "pdf/test_util.h"
#include "pdf/testing/pdf_builder.h"

namespace pdf {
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

// The pages through the library's list, or the library's error text.
std::string ThroughLibrary(QPDF& pdf) {
  try {
    return Describe(ReadPagesThroughLibrary(pdf));
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what();
  }
}

TEST(ReadRegularPageTreeTest, RegularTreesGiveTheLibrarysPages) {
  Node inherited = testing::Pages({Node{}, testing::Page(Rect{0, 0, 5, 5})});
  inherited.MediaBox = Rect{0, 0, 100, 200};
  inherited.CropBox = Rect{1, 1, 99, 199};
  inherited.Rotate = 270;
  Node indirect = testing::Page(Rect{0, 0, 7, 8});
  indirect.IndirectBoxes = true;
  indirect.TrimBox = Rect{1, 2, 3, 4};
  indirect.UserUnit = 3;
  const std::vector<std::pair<const char*, Node>> cases = {
      {"flat", testing::Pages({testing::Page(Rect{0, 0, 1, 2}), testing::Page(Rect{0, 0, 3, 4})})},
      {"nested with inherited values", testing::Pages({inherited, testing::Pages({inherited})})},
      {"indirect boxes", testing::Pages({indirect})},
      {"no pages", testing::Pages({})},
  };
  testing::TempDir dir;
  for (const auto& [name, root] : cases) {
    SCOPED_TRACE(name);
    std::string path = dir.Write("in.pdf", testing::BuildPdf(root));
    auto fast = Open(path);
    std::optional<std::vector<PageBoundaries>> pages =
        ReadRegularPageTree(*fast->pdf, fast->source);
    ASSERT_TRUE(pages.has_value()) << "a regular tree is read without the library's list";
    EXPECT_EQ(Describe(*pages), ThroughLibrary(*Open(path)->pdf));
    EXPECT_EQ(fast->pdf->numWarnings(), 0u);
  }
}

TEST(ReadRegularPageTreeTest, TreesTheLibraryRepairsAreLeftToIt) {
  const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>";
  std::string misplaced = RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page,
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 4 4] >>"});
  {
    // Point the table's entry for object 3 at object 4.
    size_t xref = misplaced.find("xref\n");
    size_t entry3 = xref + std::string("xref\n0 5\n").size() + 3 * 20;
    size_t entry4 = entry3 + 20;
    misplaced.replace(entry3, 10, misplaced.substr(entry4, 10));
  }
  struct Case {
    const char* name;
    std::string pdf;
  };
  const std::vector<Case> cases = {
      {"page listed twice",
       RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>", page})},
      {"node listed twice", RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
                                    "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 1 1] >>"})},
      {"direct page",
       RawPdf(
           {catalog, "<< /Type /Pages /Kids [<< /Type /Page /MediaBox [0 0 1 1] >>] /Count 1 >>"})},
      {"page without /Type", RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                     "<< /Parent 2 0 R /MediaBox [0 0 1 1] >>"})},
      {"node with the wrong /Type",
       RawPdf({catalog, "<< /Type /Page /Kids [3 0 R] /Count 1 >>", page})},
      {"catalog pointing at a page", RawPdf({"<< /Type /Catalog /Pages 3 0 R >>",
                                             "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page})},
      {"kid that does not exist",
       RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>", page})},
      {"kid that is not a dictionary",
       RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "42"})},
      {"page stored as a stream",
       RawPdf(
           {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream"})},
      {"table pointing at another object", misplaced},
      {"loop", RawPdf({catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"})},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Write("in.pdf", c.pdf);
    auto attempted = Open(path);
    EXPECT_FALSE(ReadRegularPageTree(*attempted->pdf, attempted->source).has_value());
    // The attempt leaves the document as it was for the library's list.
    EXPECT_EQ(ThroughLibrary(*attempted->pdf), ThroughLibrary(*Open(path)->pdf));
  }
}

TEST(ReadRegularPageTreeTest, PageDictionariesOfEveryShapeReadAsTheLibraryReadsThem) {
  // Page 3 under root 2; objects 4 and later are for references.
  auto doc = [](const std::string& page, const std::string& root = "",
                std::vector<std::string> more = {}) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 " + root + " >>",
                                        "<< /Type /Page /Parent 2 0 R " + page + " >>"};
    objects.insert(objects.end(), more.begin(), more.end());
    return RawPdf(objects);
  };
  struct Case {
    const char* name;
    std::string pdf;
    bool regular;  // read without the library's list
  };
  const std::vector<Case> cases = {
      {"resources with nested dictionaries and references",
       doc("/Resources << /Font << /F1 4 0 R /F2 << /Type /Font >> >> /ProcSet [/PDF /Text] "
           "/XObject << /Im0 4 0 R >> >> /MediaBox [0 0 10 20]",
           "", {"<< /Type /Font >>"}),
       true},
      {"strings with brackets, escapes and hex",
       doc("/A (a (nested) >> ] \\) \\( [) /B <414243> /C [(x) <00>] /MediaBox [0 0 1 2]"), true},
      {"comments between entries", doc("% a comment >> ]\n/MediaBox % here\n[0 0 3 4]"), true},
      {"integers followed by keys", doc("/Rotate 90 /StructParents 0 /MediaBox [0 0 5 6]"), true},
      {"booleans and null values",
       doc("/Hidden true /CropBox null /MediaBox [0 0 1 1]", "/CropBox [0 0 9 9]"), true},
      {"escaped key name", doc("/Media#42ox [0 0 7 8]"), true},
      {"indirect box and indirect number",
       doc("/MediaBox 4 0 R /CropBox [0 0 5 0 R 3]", "", {"[1 2 3 4]", "2.5"}), true},
      {"reference to a null object counts as no entry",
       doc("/CropBox 4 0 R", "/CropBox [1 1 2 2] /MediaBox [0 0 3 3]", {"null"}), true},
      {"box nested in an array", doc("/MediaBox [[0 0] 1 1]"), true},
      {"indirect /Kids array",
       RawPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids 4 0 R /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>", "[3 0 R]"}),
       true},
      {"stray # in a name", doc("/Resources << /XObject << /Im#1 4 0 R >> >>", "", {"<< >>"}),
       false},
      {"unknown keyword in a value", doc("/Odd [1 foo 2] /MediaBox [0 0 1 1]"), false},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.Write("in.pdf", c.pdf);
    auto fast = Open(path);
    std::optional<std::vector<PageBoundaries>> pages =
        ReadRegularPageTree(*fast->pdf, fast->source);
    EXPECT_EQ(pages.has_value(), c.regular);
    std::string library = ThroughLibrary(*Open(path)->pdf);
    if (pages) {
      EXPECT_EQ(Describe(*pages), library);
    }
  }
}

TEST(PageReaderTest, ParentLoopsAndDirectParentsStillInherit) {
  // Page 3 -> node 4 -> node 5 -> node 4 ...; page 6 -> node 5 -> node 4 ...
  // Node 4 has the crop box, node 5 the media box; the root (never reached along
  // /Parent) has a media box nobody may take.
  std::string loop = RawPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R] /Count 3 /MediaBox [0 0 1 1] >>",
      "<< /Type /Page /Parent 4 0 R >>",
      "<< /Type /Pages /Parent 5 0 R /CropBox [1 1 2 2] /Rotate 90 >>",
      "<< /Type /Pages /Parent 4 0 R /MediaBox [0 0 5 5] >>",
      "<< /Type /Page /Parent 5 0 R /Rotate 180 >>",
      "<< /Type /Page /Parent << /MediaBox [0 0 8 8] /Parent 5 0 R >> >>",
  });
  testing::TempDir dir;
  auto doc = Open(dir.Write("in.pdf", loop));
  PageReader reader;
  std::vector<PageBoundaries> pages;
  for (int id : {3, 6, 7, 3}) pages.push_back(reader.Read(doc->pdf->getObjectByID(id, 0)));
  EXPECT_EQ(Describe(pages),
            "media [0 0 5 5] crop [1 1 2 2] trim - bleed - art - rotate 90 unit 1\n"
            "media [0 0 5 5] crop [1 1 2 2] trim - bleed - art - rotate 180 unit 1\n"
            "media [0 0 8 8] crop [1 1 2 2] trim - bleed - art - rotate 90 unit 1\n"
            "media [0 0 5 5] crop [1 1 2 2] trim - bleed - art - rotate 90 unit 1\n");
}

// The box the library finds for `key` along /Parent (QPDFPageObjectHelper::getAttribute),
// read the way a box is defined here.
std::string LibraryBox(QPDFObjectHandle page, const char* key) {
  QPDFObjectHandle value = QPDFPageObjectHelper(page).getAttribute(key, false);
  if (!value.isArray() || value.getArrayNItems() != 4) return "-";
  double n[4];
  for (int i = 0; i < 4; ++i) {
    if (!value.getArrayItem(i).getValueAsNumber(n[i])) return "-";
  }
  return Describe(Rect{n[0], n[1], n[2], n[3]});
}

// On every file of the shared corpus: the regular walk, where it answers, gives what the
// library's list gives; and inherited boxes agree with the library's own inheritance.
TEST(ReadRegularPageTreeCorpusTest, AgreesWithTheLibrary) {
  const std::vector<testing::CorpusFile> corpus = testing::Corpus();
  if (corpus.empty()) GTEST_SKIP() << "the shared corpus (corpus/index.tsv) is not there";
  for (const testing::CorpusFile& file : corpus) {
    SCOPED_TRACE(file.Name);
    std::unique_ptr<Document> fast;
    std::unique_ptr<Document> library;
    try {
      fast = Open(file.Path);
      library = Open(file.Path);
    } catch (const std::exception&) {
      continue;  // the library cannot open it at all
    }
    std::optional<std::vector<PageBoundaries>> regular;
    EXPECT_NO_THROW(regular = ReadRegularPageTree(*fast->pdf, fast->source));
    std::string expected = ThroughLibrary(*library->pdf);
    if (regular) {
      EXPECT_EQ(Describe(*regular), expected);
    }

    if (expected.rfind("error: ", 0) == 0) continue;
    std::vector<PageBoundaries> pages = ReadPagesThroughLibrary(*library->pdf);
    const std::vector<QPDFObjectHandle>& objects = library->pdf->getAllPages();
    ASSERT_EQ(pages.size(), objects.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      EXPECT_EQ(Describe(pages[i].MediaBox), LibraryBox(objects[i], "/MediaBox"));
      EXPECT_EQ(Describe(pages[i].CropBox), LibraryBox(objects[i], "/CropBox"));
    }
  }
}

}  // namespace
}  // namespace pdf
