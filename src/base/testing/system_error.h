#pragma once

// For tests only: checks of error texts that end in the operating system's message.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace base::testing {

/// Whether `message` reads "<context>: <the system's text>" (the text alone when `context` is
/// empty). On POSIX systems that text
/// must be `posixText` (the C library's English wording); on Windows any non-empty text
/// passes, since the system's wording (and language) is not ours to fix.
inline ::testing::AssertionResult IsSystemError(std::string_view message, std::string_view context,
                                                std::string_view posixText) {
  const std::string prefix = context.empty() ? std::string() : std::string(context) + ": ";
#ifdef _WIN32
  (void)posixText;
  if (message.starts_with(prefix) && message.size() > prefix.size()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "\"" << message << "\" is not \"" << prefix << "\" and a system message";
#else
  const std::string want = prefix + std::string(posixText);
  if (message == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\"" << message << "\" is not \"" << want << "\"";
#endif
}

}  // namespace base::testing
