#pragma once

#include <string>

namespace cli {

/// The line `sheetsort --version` prints: the program's name and version, and the commit
/// it was built from when it was built from a git clone, e.g.
/// "sheetsort 1.0.0 (commit 0123456789ab)\n". The version is the CMake project's.
std::string versionLine();

}  // namespace cli
