#include "cli/version.h"

// Generated into the build folder on every build (cmake/build_info.cmake); only this file
// includes it, so a new commit compiles only this file again.
#include "build_info.h"

namespace cli {

std::string versionLine() {
  std::string line = "sheetsort " SHEETSORT_VERSION;
  const std::string commit = SHEETSORT_COMMIT;
  if (!commit.empty()) line += " (commit " + commit + ")";
  return line + "\n";
}

}  // namespace cli
