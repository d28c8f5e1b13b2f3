#include "base/error.h"

#include <cstring>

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

std::string SystemMessage(int errnum) {
  std::string text = std::strerror(errnum);
  // Only an ASCII capital is lowered: the C library's messages are English.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

Error SystemError(int errnum) { return MakeError(SystemMessage(errnum)); }

}  // namespace base
