#include "pdf/page_boxes.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>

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
  try {
    // Opening reads the cross-reference table and the trailer only; objects are parsed
    // when first used, so what follows touches the page tree and nothing else.
    auto source = std::make_shared<FileSource>(input.path, input.file.get());
    pdf.processInputSource(source);
    takeWarnings(pdf, warnings);
    std::optional<std::vector<PageBoundaries>> pages = ReadRegularPageTree(pdf, source);
    if (!pages) {
      // The library's list repairs the tree and reports what it repaired; what the
      // attempt above noticed on the way is said again there.
      takeWarnings(pdf, nullptr);
      pages = ReadPagesThroughLibrary(pdf);
    }
    return std::move(*pages);
  } catch (...) {
    return base::Fail(CurrentExceptionText());
  }
}

}  // namespace

base::Result<InputFile> OpenInput(const std::string& path) {
  auto file = base::OpenFile(path, "rb");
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
    return result;
  } catch (...) {
    return base::Fail(CurrentExceptionText());
  }
}

}  // namespace pdf
