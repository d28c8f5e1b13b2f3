#include "pdf/library_error.h"

#include <cstdio>
#include <exception>
#include <string_view>
#include <memory>
#include <new>

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFSystemError.hh>

#include "base/error.h"
#include "base/file.h"

namespace pdf {

std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password) return "needs a password";
    if (!e.getMessageDetail().empty()) return e.getMessageDetail();
    return e.what();
  } catch (const QPDFSystemError& e) {
    if (e.getErrno() != 0) return base::SystemMessage(e.getErrno());
    return e.what();
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure in the pdf library";
  }
}

std::string CurrentUnreadableText(const std::string& path) {
  try {
    throw;
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() != qpdf_e_damaged_pdf) return CurrentExceptionText();
    // What the library recovered from was not a PDF at all, or nothing: say that.
    if (auto file = base::OpenFile(path, "rb")) {
      char head[1024];
      const size_t n = std::fread(head, 1, sizeof head, file->get());
      if (n == 0 && !std::ferror(file->get())) return "is empty";
      if (n > 0 && std::string_view(head, n).find("%PDF-") == std::string_view::npos) {
        return "is not a PDF (no %PDF header)";
      }
    }
    return "is damaged beyond repair (" + CurrentExceptionText() + ")";
  } catch (...) {
    return CurrentExceptionText();
  }
}

void KeepLibraryLinesOffTheTerminal() {
  // Documents are opened with their warnings suppressed; what is left is printed through
  // the process-wide logger, warnings about values without a document on its error stream.
  std::shared_ptr<QPDFLogger> logger = QPDFLogger::defaultLogger();
  logger->setWarn(logger->discard());
  logger->setError(logger->discard());
}

}  // namespace pdf
