#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace cli {

/// Splits the settings' option text into words. Only spaces and tabs separate words;
/// double quotes group (an empty pair is an empty word); \" is a literal quote; any other
/// backslash stays, so Windows paths pass unchanged.
/// Error: "unterminated quote in %q" with the trimmed text.
base::Result<std::vector<std::string>> splitCommandLine(std::string_view s);

}  // namespace cli
