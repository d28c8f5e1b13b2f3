#include "pdf/page_boxes.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

#include "base/out_of_memory.h"
#include "pdf/file_source.h"
#include "pdf/library_error.h"
#include "pdf/page_tree.h"

namespace pdf {
namespace {

// Appends the warnings `pdf` holds (and clears them there).
void takeWarnings(QPDF& pdf, std::vector<std::string>* out) {
  std::vector<QPDFExc> warnings = pdf.getWarnings();
  if (out == nullptr) return;
  for (const QPDFExc& w : warnings) out->push_back(w.what());
}

base::Result<std::vector<PageBoundaries>> readAll(QPDF& pdf, InputFile& input,
                                                  std::vector<std::string>* warnings) {
  using Pages = std::vector<PageBoundaries>;
  std::shared_ptr<FileSource> source;
  try {
    source = std::make_shared<FileSource>(input.path, input.file.get());
    // Opening reads the cross-reference table and the trailer only; objects are parsed
    // when first used, so what follows touches the page tree and nothing else.
    pdf.processInputSource(source);
    takeWarnings(pdf, warnings);
    Pages pages;
    WalkPageTree(pdf, NodeReading::Skim, source,
                 [&](const WalkedPage& page) { pages.push_back(BoundariesOf(page)); });
    // Pages the library read from a file that changed meanwhile may be missing.
    return UnlessChanged(*source, base::Result<Pages>(std::move(pages)));
  } catch (...) {
    // A file that changed under the reading explains whatever went wrong with it.
    base::Result<Pages> failed = base::Fail(CurrentUnreadableText(input.path));
    if (source) return UnlessChanged(*source, std::move(failed));
    return failed;
  }
}

}  // namespace

base::Result<InputFile> OpenInput(const std::string& path) {
  auto file = base::OpenRegularFile(path);
  if (!file) return std::unexpected(std::move(file.error()));
  return InputFile{path, std::move(*file)};
}

base::Result<std::vector<PageBoundaries>> ReadPageBoundaries(InputFile& input,
                                                             std::vector<std::string>* warnings) {
  try {
    QPDF pdf;
    // Repaired damage is kept as data, never printed: the logger behind the default is
    // shared by the whole process.
    pdf.setSuppressWarnings(true);
    auto result = readAll(pdf, input, warnings);
    takeWarnings(pdf, warnings);
    // Pages the library left out for want of memory would be missing from the analysis.
    if (result && base::OutOfMemory()) return base::Fail("out of memory");
    return result;
  } catch (...) {
    return base::Fail(CurrentExceptionText());
  }
}

}  // namespace pdf
