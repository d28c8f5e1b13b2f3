#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/path.h"
#include "base/result.h"

namespace cli {

// Output names given on the command line. Both "/" and "\" separate folders here on every
// platform, so a name written for Windows means the same everywhere.

/// The trimmed `path`, with "." and the trimmed `ext` (one leading dot dropped) added
/// when the last element of the path has no "." at all. An empty path or extension, or a
/// path that already has an extension of any kind ("out.txt", "out."), stays as it is.
std::string ensureOutputExt(std::string_view path, std::string_view ext);

/// The file an -o option names: ensureOutputExt, except that a trimmed `path` naming an
/// existing device or pipe (/dev/full, /dev/stdout, NUL) is that device, written in place.
/// Each element is then written as a file system of `rule` stores it (base::StoredPath:
/// on Windows "r \\list." is the file "r\\list"), so that the folder created, the file
/// written and the path in messages are one.
std::string outputFileFor(std::string_view path, std::string_view ext,
                          base::NameRule rule = base::kPlatformNameRule);

/// Refuses a report path that is one of the run's inputs (the same file, however the two
/// paths are written), before anything is written:
/// "report %q would replace the input %q".
base::Result<void> checkReportPath(const std::string& reportPath,
                                   const std::vector<std::string>& inputs);

/// The folder and the name of a base-name option.
struct BaseNameParts {
  std::string folder;  ///< cleaned, with the platform's separators; empty for none or "."
  std::string name;    ///< the last element, trailing separators ignored
};

/// Splits the base-name option: blanks only give two empty parts; a text without a
/// separator (and without a volume name on Windows) is all name; otherwise the folder is
/// everything before the last element and the name is that element. The folder is written
/// as a file system of `rule` stores it (base::StoredPath: on Windows "dir \\ord" has the
/// folder "dir"); the name, which only begins the output names, stays as given.
BaseNameParts splitBaseNameArg(std::string_view text, base::NameRule rule = base::kPlatformNameRule);

}  // namespace cli
