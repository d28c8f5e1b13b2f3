#include "pdf/page_list.h"

#include <qpdf/QPDFPageObjectHelper.hh>

namespace pdf {

std::vector<ListedPage> ListPages(QPDF& pdf) {
  std::vector<ListedPage> out;
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    QPDFPageObjectHelper helper(page);
    ListedPage p{page};
    auto inherited = [&](const char* key) {
      QPDFObjectHandle v = helper.getAttribute(key, false);
      return v.isInitialized() ? v : QPDFObjectHandle::newNull();
    };
    p.MediaBox = inherited("/MediaBox");
    p.CropBox = inherited("/CropBox");
    p.Rotate = inherited("/Rotate");
    p.Resources = inherited("/Resources");
    out.push_back(p);
  }
  return out;
}

const std::vector<QPDFObjectHandle>& PreparePageList(QPDF& pdf) {
  pdf.pushInheritedAttributesToPage();
  return pdf.getAllPages();
}

}  // namespace pdf
