// Links over the shared corpus of real-world PDFs: every link that leads to a page of its
// file leads to that page's copy after a merge and after an extraction of every page.
// What a link leads to in the source is read with the library's own name-tree lookup,
// independently of the program's.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>

#include "pdf/documents.h"
#include "pdf/page_list.h"
#include "pdf/test_util.h"

namespace pdf {
namespace links_corpus_test {
namespace {

// Each page's links, in order: the 1-based page each leads to, 0 where it leads to no
// page of the document (another file, a web address, a name the library cannot find).
using LinkTargets = std::vector<std::vector<int>>;

QPDFObjectHandle lookUp(QPDF& pdf, QPDFObjectHandle name) {
  QPDFObjectHandle root = pdf.getRoot();
  if (name.isName()) return root.getKey("/Dests").getKey(name.getName());
  QPDFObjectHandle tree = root.getKey("/Names").getKey("/Dests");
  if (!name.isString() || !tree.isDictionary()) return QPDFObjectHandle::newNull();
  QPDFObjectHandle found = QPDFObjectHandle::newNull();
  QPDFNameTreeObjectHelper(tree, pdf).findObject(name.getUTF8Value(), found);
  return found;
}

LinkTargets linkTargets(QPDF& pdf, const std::vector<QPDFObjectHandle>& pages) {
  std::map<QPDFObjGen, int> number;
  for (size_t i = 0; i < pages.size(); ++i) number.emplace(pages[i].getObjGen(), int(i + 1));
  LinkTargets out;
  for (QPDFObjectHandle page : pages) {
    out.emplace_back();
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle annot : annots.aitems()) {
      if (!annot.isDictionary() || !annot.getKey("/Subtype").isNameAndEquals("/Link")) continue;
      QPDFObjectHandle dest = annot.getKey("/Dest");
      QPDFObjectHandle action = annot.getKey("/A");
      if (dest.isNull() && action.isDictionary() &&
          action.getKey("/S").isNameAndEquals("/GoTo")) {
        dest = action.getKey("/D");
      }
      if (dest.isName() || dest.isString()) dest = lookUp(pdf, dest);
      if (dest.isDictionary()) dest = dest.getKey("/D");
      int target = 0;
      if (dest.isArray() && dest.getArrayNItems() > 0 && dest.getArrayItem(0).isIndirect()) {
        auto it = number.find(dest.getArrayItem(0).getObjGen());
        if (it != number.end()) target = it->second;
      }
      out.back().push_back(target);
    }
  }
  return out;
}

std::unique_ptr<QPDF> open(const std::string& path) {
  auto pdf = std::make_unique<QPDF>();
  pdf->setSuppressWarnings(true);
  pdf->processFile(path.c_str());
  return pdf;
}

// Whether every link of `want` that leads to a page leads to the same page in `got`.
std::string compare(const LinkTargets& want, const LinkTargets& got) {
  if (want.size() != got.size()) return "the output has another number of pages";
  for (size_t p = 0; p < want.size(); ++p) {
    for (size_t k = 0; k < want[p].size(); ++k) {
      if (want[p][k] == 0) continue;
      const int found = k < got[p].size() ? got[p][k] : -1;
      if (found != want[p][k]) {
        return "page " + std::to_string(p + 1) + " link " + std::to_string(k + 1) +
               " leads to page " + std::to_string(found) + ", not " + std::to_string(want[p][k]);
      }
    }
  }
  return "";
}

TEST(LinksCorpusTest, LinksLeadToTheCopiesOfTheirPagesAfterAMergeAndAnExtraction) {
  const std::vector<testing::CorpusFile> corpus = testing::Corpus();
  if (corpus.empty()) GTEST_SKIP() << "the shared corpus (corpus/index.tsv) is not there";
  testing::TempDir dir;
  int files = 0, links = 0;
  for (const testing::CorpusFile& file : corpus) {
    if (file.PagesLib == "error" || file.PagesLib == "?" || file.PagesLib == "0") continue;
    SCOPED_TRACE(file.Name);
    LinkTargets want;
    try {
      auto in = open(file.Path);
      std::vector<QPDFObjectHandle> pages;
      for (const ListedPage& p : ListPages(*in)) pages.push_back(p.Page);
      want = linkTargets(*in, pages);
    } catch (const std::exception&) {
      continue;  // the library cannot read it; the commands refuse it elsewhere
    }
    int here = 0;
    for (const auto& page : want) {
      for (int t : page) here += t > 0 ? 1 : 0;
    }
    if (here == 0) continue;
    ++files;
    links += here;

    const std::string merged = dir.File("merged.pdf");
    ASSERT_TRUE(MergeFiles({file.Path}, merged).has_value());
    auto source = OpenSource(file.Path);
    ASSERT_TRUE(source.has_value()) << source.error().message;
    std::vector<int64_t> all;
    for (int64_t n = 1; n <= PageCount(*source); ++n) all.push_back(n);
    const std::string extracted = dir.File("extracted.pdf");
    ASSERT_TRUE(ExtractPages(*source, all, extracted).has_value());
    for (const std::string& out : {merged, extracted}) {
      auto pdf = open(out);
      EXPECT_EQ(compare(want, linkTargets(*pdf, pdf->getAllPages())), "") << out;
    }
  }
  std::cout << "corpus: " << links << " links to pages in " << files << " files\n";
}

}  // namespace
}  // namespace links_corpus_test
}  // namespace pdf
