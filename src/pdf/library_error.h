#pragma once

#include <string>

namespace pdf {

/// The text of the exception being handled, as the library words it: for the library's
/// own exceptions the message without the file name and object it puts in front (the
/// caller names the file), the system's message for a failed system call. Call only from
/// a catch block.
std::string CurrentExceptionText();

}  // namespace pdf
