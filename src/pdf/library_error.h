#pragma once

#include <string>

namespace pdf {

/// The text of the exception being handled, as the library words it: for the library's
/// own exceptions the message without the file name and object it puts in front (the
/// caller names the file), the system's message for a failed system call. Call only from
/// a catch block.
std::string CurrentExceptionText();

/// CurrentExceptionText for a failure to read the PDF file `path`, said as a shop would say
/// it: "is empty", "is not a PDF (no %PDF header)" (no "%PDF-" in its first 1024 bytes,
/// where the library looks for it), "needs a password", or "is damaged beyond repair
/// (<the library's words>)" for other damage the library could not recover from. Any
/// other failure (a system error, out of memory) as CurrentExceptionText. Call only from
/// a catch block.
std::string CurrentUnreadableText(const std::string& path);

/// Keeps the library's own lines off the terminal for the rest of the process. The library
/// prints a warning about a value it was asked for in a form it does not fit (an integer
/// beyond an int, say) when the value was made in memory rather than read from a file,
/// where no document could hold it as data; a run that succeeds prints nothing of the
/// kind, and what makes a run fail reaches it as an exception, not as such a line. Call
/// once at start, before any thread uses the library.
void KeepLibraryLinesOffTheTerminal();

}  // namespace pdf
