#include "base/error.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "base/utf16.h"
#endif

namespace base {

Error MakeError(std::string message) { return Error{std::move(message), nullptr}; }

Error Wrap(std::string_view context, Error cause) {
  std::string text;
  text.reserve(context.size() + 2 + cause.message.size());
  text.append(context).append(": ").append(cause.message);
  return Error{std::move(text), std::make_shared<const Error>(std::move(cause))};
}

const Error& RootCause(const Error& error) {
  const Error* e = &error;
  while (e->cause) e = e->cause.get();
  return *e;
}

// Lowers an ASCII capital at the start, unless the word is an abbreviation ("DOS").
static void lowerFirst(std::string& text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
}

std::string SystemMessage(int errnum) {
  std::string text = std::strerror(errnum);
  lowerFirst(text);
  return text;
}

Error SystemError(int errnum) { return MakeError(SystemMessage(errnum)); }

#ifdef _WIN32
// The system's text in the language `lang`; empty when it has none there.
static std::string formatMessage(DWORD code, DWORD lang) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, lang, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text;
  if (n != 0 && buf != nullptr) text = Narrow(std::wstring_view(buf, n));
  if (buf != nullptr) LocalFree(buf);
  return text;
}

std::string WindowsMessage(unsigned long code) {
  // A Windows installed in another language may hold no English texts: then its own.
  std::string text = formatMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (text.empty()) text = formatMessage(code, 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.' ||
                           text.back() == ' ')) {
    text.pop_back();
  }
  if (text.empty()) return "windows error " + std::to_string(code);
  lowerFirst(text);
  return text;
}

Error WindowsError(unsigned long code) { return MakeError(WindowsMessage(code)); }
#endif

}  // namespace base
