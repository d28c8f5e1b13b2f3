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
/// Each element is first written as a file system of `rule` stores it (base::StoredPath:
/// on Windows "r \\list." is "r\\list"), so that the folder created, the file written
/// and the path in messages are one, and a name that loses its trailing dot there gets
/// the extension ("all." becomes "all.pdf", not a file "all" without one).
std::string outputFileFor(std::string_view path, std::string_view ext,
                          base::NameRule rule = base::kPlatformNameRule);

/// Refuses an -o `path` one of whose elements a file system of `rule` takes for a device
/// (base::DeviceName: on Windows "aux.pdf", "out\\COM1\\x"), whose output would go to a
/// port and no file appear: "output %q: %q is the Windows device AUX, not a file" ("not a
/// folder" for an element before the last). The one exception is "NUL" alone (any letter
/// case, blanks around it), the device that discards what it is given. A device path
/// ("\\\\.\\COM1") is taken as written. Nothing is refused under kExact.
base::Result<void> checkOutputNotDevice(std::string_view path,
                                        base::NameRule rule = base::kPlatformNameRule);

/// The same for the folders of a base-name option (its last element only begins the output
/// names): "base name %q: %q is the Windows device AUX, not a folder"; NUL is no exception.
base::Result<void> checkBaseNameNotDevice(std::string_view text,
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
