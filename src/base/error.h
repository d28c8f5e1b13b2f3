#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace base {

/// An error as a value. `message` is the whole text a user sees, the context of every
/// step that passed the error up standing in front ("collect pages \"a.pdf\": open pdf
/// \"a.pdf\": no such file or directory"); `cause` is the error this one wraps, if any,
/// so a caller can still look at the original failure.
struct Error {
  std::string message;
  std::shared_ptr<const Error> cause;
};

/// A new error with no cause.
Error MakeError(std::string message);

/// `cause` with `context` put in front: the text reads "context: cause".
Error Wrap(std::string_view context, Error cause);

/// The innermost error of a chain (the error itself when it wraps nothing).
const Error& RootCause(const Error& error);

/// The text of the C library's message for `errnum`, with its first letter in lower case
/// ("no such file or directory"), as our messages are lower-case.
std::string SystemMessage(int errnum);

/// An error whose text is SystemMessage(errnum).
Error SystemError(int errnum);

#ifdef _WIN32
/// The system's own text for a Windows error code (GetLastError), as FormatMessageW words
/// it, in English where the system has it and else in its own language; in UTF-8, first
/// letter lowered like SystemMessage, line break and final full stop gone
/// ("the process cannot access the file because it is being used by another process").
/// "windows error N" when the system has no text for the code.
std::string WindowsMessage(unsigned long code);

/// An error whose text is WindowsMessage(code).
Error WindowsError(unsigned long code);
#endif

}  // namespace base
