#include "pdf/library_error.h"

#include <exception>
#include <memory>
#include <new>

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFSystemError.hh>

#include "base/error.h"

namespace pdf {

std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password) return "pdf is password-protected";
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

void KeepLibraryLinesOffTheTerminal() {
  // Documents are opened with their warnings suppressed; what is left is printed through
  // the process-wide logger, warnings about values without a document on its error stream.
  std::shared_ptr<QPDFLogger> logger = QPDFLogger::defaultLogger();
  logger->setWarn(logger->discard());
  logger->setError(logger->discard());
}

}  // namespace pdf
