#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace cli {

// Wildcard patterns for input arguments, matched one path element at a time:
//   "*"      any run of characters without a path separator, the empty run included
//   "?"      exactly one character that is not a path separator
//   "[...]"  one character from a class of single characters and ranges ("a-z"),
//            negated by a leading "^", closed by "]"
// Every other character stands for itself, case-sensitively. A backslash is never an
// escape: it separates path elements on Windows and is an ordinary character elsewhere.
// Characters are UTF-8 code points. A malformed pattern ("[", "[]", "[a-]", "[z") is the
// only error, with the text "syntax error in pattern".

/// Whether all of `name` matches `pattern`. A malformed pattern is an error even when the
/// name fails to match before the bad part is reached.
base::Result<bool> Match(std::string_view pattern, std::string_view name);

/// The existing paths that match `pattern`, each the pattern's folder part joined with the
/// matching names (cleaned), in name order within each folder. Folders that cannot be read
/// are skipped, and a folder element without wildcards that does not exist yields nothing;
/// only a malformed pattern is an error. Names beginning with a dot match like any other.
base::Result<std::vector<std::string>> Glob(std::string_view pattern);

}  // namespace cli
