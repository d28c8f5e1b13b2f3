// Extraction over the shared corpus of real-world PDFs: every page of every file, copied
// by the program's own writer where the file allows it and through the library where it
// does not, reads back with the values that decide how it prints and its contents equal
// to the source's (pdf::testing::PageDigests). Pages are copied from the file itself, so
// what pages inherit from the nodes of the tree is copied too.

#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/documents.h"
#include "pdf/test_util.h"
#include "pdf/testing/page_digest.h"

namespace pdf {
namespace extract_corpus_test {
namespace {

TEST(ExtractPagesCorpusTest, EveryPageReadsBackAsInItsSource) {
  const std::vector<testing::CorpusFile> corpus = testing::Corpus();
  if (corpus.empty()) GTEST_SKIP() << "the shared corpus (corpus/index.tsv) is not there";
  testing::TempDir dir;
  size_t files = 0, pages = 0;
  for (const testing::CorpusFile& file : corpus) {
    // Files the program refuses to open are the other corpus tests' business.
    auto source = OpenSource(file.Path);
    const auto want = testing::PageDigests(file.Path);
    if (!source || !want || want->empty()) continue;
    // Every page in order, then the last page before the first: a plan of one job over
    // the whole file is never copied as a whole file here.
    std::vector<int64_t> all;
    for (int64_t p = 1; p <= PageCount(*source); ++p) all.push_back(p);
    std::vector<int64_t> lastFirst = {PageCount(*source), 1};
    for (const auto& selection : {all, lastFirst}) {
      const std::string out = dir.File("out.pdf");
      auto written = ExtractPages(*source, selection, out);
      if (!written) {
        ADD_FAILURE() << file.Name << ": " << written.error().message;
        break;
      }
      std::string error;
      const auto got = testing::PageDigests(out, &error);
      if (!got) {
        ADD_FAILURE() << file.Name << ": the output cannot be read back: " << error;
        break;
      }
      std::vector<std::string> expected;
      for (int64_t p : selection) expected.push_back((*want)[static_cast<size_t>(p - 1)]);
      if (got->size() != expected.size()) {
        ADD_FAILURE() << file.Name << ": " << got->size() << " pages written of "
                      << expected.size();
        break;
      }
      for (size_t k = 0; k < expected.size(); ++k) {
        if ((*got)[k] != expected[k]) {
          ADD_FAILURE() << file.Name << ": page " << selection[k] << " reads back as\n  "
                        << (*got)[k] << "\nnot\n  " << expected[k];
          break;
        }
      }
    }
    ++files;
    pages += want->size();
  }
  std::cout << "corpus: " << pages << " pages of " << files << " files extracted and compared\n";
}

}  // namespace
}  // namespace extract_corpus_test
}  // namespace pdf
