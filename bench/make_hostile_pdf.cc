// Writes one of the hostile test PDFs at a chosen size:
//   make_hostile_pdf deep-forms|deep-dicts|repeated-page|distinct-pages|
//                    flat-outline|repeated-subtree|deep-tree|many-annots N OUT.pdf

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/tool_args.h"
#include "pdf/testing/hostile_pdf.h"

// Picks one of eight generators by the kind word, builds the whole PDF in memory as one string,
// then writes it out. An unknown kind ends with status 2 before the output is opened, so an
// existing OUT.pdf stays as it was. A new kind needs a branch here and a word in the usage text.
int main(int argc, char** argv) {
  static const char* kUsage =
      "usage: make_hostile_pdf deep-forms|deep-dicts|repeated-page|distinct-pages|\n"
      "                        flat-outline|repeated-subtree|deep-tree|many-annots N OUT.pdf\n";
  if (auto status = bench::CheckToolArgs(argc, argv, kUsage)) return *status;
  if (argc != 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string kind = argv[1];
  // An N given as "-5" does not get this far: CheckToolArgs takes it for an unknown option.
  const long long n = std::atoll(argv[2]);
  std::string bytes;
  if (kind == "deep-forms") {
    bytes = pdf::testing::DeepFormsPdf(n);
  } else if (kind == "deep-dicts") {
    bytes = pdf::testing::DeepDictionariesPdf(n);
  } else if (kind == "repeated-page") {
    bytes = pdf::testing::RepeatedPagePdf(n);
  } else if (kind == "distinct-pages") {
    bytes = pdf::testing::DistinctPagesPdf(n);
  } else if (kind == "flat-outline") {
    bytes = pdf::testing::FlatOutlinePdf(n);
  } else if (kind == "repeated-subtree") {
    bytes = pdf::testing::RepeatedSubtreeOutlinePdf(n);
  } else if (kind == "deep-tree") {
    bytes = pdf::testing::DeepPageTreePdf(n);
  } else if (kind == "many-annots") {
    bytes = pdf::testing::ManyAnnotationsPdf(n);
  } else {
    std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
    return 2;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out << bytes;
  // A failed open leaves the stream in a failed state that the insertion does not clear, so it
  // ends here with 1.
  return out.good() ? 0 : 1;
}
