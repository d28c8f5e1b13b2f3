#include "pdf/page_list.h"

namespace pdf {

const std::vector<QPDFObjectHandle>& PreparePageList(QPDF& pdf) { return pdf.getAllPages(); }

}  // namespace pdf
