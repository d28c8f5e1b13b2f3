#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

/// The argument check every benchmark tool makes before it reads its arguments: -h or
/// --help prints the usage on standard output, and any other argument that begins with
/// '-' is refused rather than taken for a path or a number (a mistyped option must not
/// become a 100 MB output file of that name).
namespace bench {

/// Looks at argv[1..argc). Returns the exit status the tool ends with: 0 after printing
/// USAGE for -h/--help, 2 after naming an unknown option on standard error (with USAGE);
/// nullopt when the arguments hold no option and the tool goes on.
inline std::optional<int> CheckToolArgs(int argc, char** argv, const char* usage) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(usage, stdout);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "error: unknown option \"%s\"\n%s", argv[i], usage);
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace bench
