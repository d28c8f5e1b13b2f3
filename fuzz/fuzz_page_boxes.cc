// A PDF as any sender may make it: its page boxes are read for the analysis and its page
// list is prepared for copying, and both end with pages or an error. An exception other
// than the library's own errors, or running out of memory on a small file, is a fault.

#include <sys/resource.h>

#include <memory>
#include <new>

#include <qpdf/QPDF.hh>

#include "base/file.h"
#include "fuzz_input.h"
#include "pdf/file_source.h"
#include "pdf/page_boxes.h"
#include "pdf/page_list.h"

int main(int argc, char** argv) {
  // Far above what reading a file of some kilobytes needs; beyond it is a fault.
  rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
  ::setrlimit(RLIMIT_AS, &limit);

  fuzz::InputFile input(argc, argv);
  auto opened = pdf::OpenInput(input.path());
  fuzz::Check(opened.has_value(), "the input opens");
  std::vector<std::string> warnings;
  auto pages = pdf::ReadPageBoundaries(*opened, &warnings);
  if (!pages) {
    fuzz::Check(pages.error().message.find("bad_alloc") == std::string::npos,
                "reading the page boxes stays within memory");
  }

  try {
    // Opened as the program opens its sources, so that pages the library gives up on are
    // read again here too.
    auto file = base::OpenRegularFile(input.path());
    fuzz::Check(file.has_value(), "the input opens as a file");
    QPDF doc;
    doc.setSuppressWarnings(true);
    auto source = std::make_shared<pdf::FileSource>(input.path(), file->get());
    doc.processInputSource(source);
    const auto& list = pdf::PreparePageList(doc, source);
    if (pages) fuzz::Check(list.size() == pages->size(), "both readers see the same pages");
  } catch (const std::bad_alloc&) {
    fuzz::Check(false, "preparing the page list stays within memory");
  } catch (const std::exception&) {
    // The library's errors: a damaged file the program reports.
  }
  return 0;
}
