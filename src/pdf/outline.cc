#include "pdf/outline.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <qpdf/QPDF.hh>

#include "base/file.h"
#include "base/text.h"
#include "pdf/copy_depth.h"
#include "pdf/file_source.h"
#include "pdf/library_error.h"
#include "pdf/outline_writer.h"
#include "pdf/page_list.h"
#include "pdf/write_document.h"

namespace pdf {
namespace {

std::string pageText(int64_t page) { return std::to_string(page); }

// Checks `items` (siblings under a parent on page `parentPage`, 0 at the top) before
// anything is written.
base::Result<void> check(const std::vector<OutlineItem>& items, int64_t pageCount,
                         int64_t parentPage) {
  int64_t previous = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const OutlineItem& item = items[i];
    if (item.Page < 1 || item.Page > pageCount) {
      return base::Fail("outline entry " + base::Quote(item.Title) + ": page " +
                        pageText(item.Page) + " is out of range 1-" + pageText(pageCount));
    }
    if (item.Page < previous) {
      return base::Fail("outline entry " + base::Quote(item.Title) + ": page " +
                        pageText(item.Page) + " comes after page " + pageText(previous));
    }
    if (i == 0 && item.Page < parentPage) {
      return base::Fail("outline entry " + base::Quote(item.Title) + ": page " +
                        pageText(item.Page) + " lies before its parent's page " +
                        pageText(parentPage));
    }
    previous = item.Page;
    if (auto r = check(item.Children, pageCount, item.Page); !r) return r;
  }
  return {};
}

}  // namespace

base::Result<void> CheckOutlineItems(const std::vector<OutlineItem>& items, int64_t pageCount) {
  return check(items, pageCount, 0);
}

std::vector<OutlineNode> OutlineNodesFor(const std::vector<OutlineItem>& items,
                                         const std::vector<QPDFObjectHandle>& pages) {
  std::vector<OutlineNode> nodes;
  nodes.reserve(items.size());
  for (const OutlineItem& item : items) {
    OutlineNode node;
    // PDFDocEncoding where it can hold the text, else UTF-16BE with a byte-order mark.
    node.Title = QPDFObjectHandle::newUnicodeString(item.Title);
    node.Dest = QPDFObjectHandle::newArray(
        {pages[static_cast<size_t>(item.Page - 1)], QPDFObjectHandle::newName("/Fit")});
    if (item.Colored) {
      node.Color = QPDFObjectHandle::newArray({QPDFObjectHandle::newReal(item.Red, 3),
                                               QPDFObjectHandle::newReal(item.Green, 3),
                                               QPDFObjectHandle::newReal(item.Blue, 3)});
    }
    node.Flags = (item.Italic ? 1 : 0) | (item.Bold ? 2 : 0);
    node.Open = true;
    node.Children = OutlineNodesFor(item.Children, pages);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

namespace {

base::Result<void> addOutline(const std::string& input, const std::string& output,
                              const std::vector<OutlineItem>& items) {
  const std::string& target = output.empty() ? input : output;
  auto file = base::OpenRegularFile(input);
  if (!file) return std::unexpected(std::move(file.error()));
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    auto source = std::make_shared<FileSource>(input, file->get());
    pdf.processInputSource(source);
    const std::vector<QPDFObjectHandle>& pages = PreparePageList(pdf, source);
    if (auto r = CheckOutlineItems(items, static_cast<int64_t>(pages.size())); !r) return r;
    // Written whole, not copied, but refused where a merge of the same file would refuse
    // it, so that one input or several make no difference.
    CopyDepthGauge gauge;
    for (size_t i = 0; i < pages.size(); ++i) {
      if (auto deep = CheckCopyDepth(gauge, pages[i], input, static_cast<int64_t>(i) + 1); !deep) {
        return deep;
      }
    }
    SetOutline(pdf, OutlineNodesFor(items, pages));
    // The input stays open until the write is over and is replaced only then, so an
    // output that names the input reads it whole first; nothing reads it after the write.
    return WriteDocument(pdf, target, pdf.getPDFVersion(), [&]() -> base::Result<void> {
      auto same = source->CheckUnchanged();
      file->reset();
      return same;
    });
  } catch (...) {
    return base::Fail(CurrentExceptionText());
  }
}

}  // namespace

base::Result<void> AddOutline(const std::string& input, const std::string& output,
                              const std::vector<OutlineItem>& items) {
  // The write walks the outline and every object of the file.
  return OnLibraryStack<void>([&] { return addOutline(input, output, items); });
}

}  // namespace pdf
