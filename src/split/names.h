#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/path.h"

namespace split {

// Names of the files a split writes. The patterns insert the base name, format name and
// roll exactly as given; safeOutputName is the one step that makes a built name safe to
// create inside the output folder.

/// "<base> pages <start>-<end> <format> (<count> pg.).pdf", with " roll <roll>" before
/// ".pdf" when `roll` is not empty; page numbers padded with zeros to at least four digits.
std::string rangeOutputName(std::string_view baseName, int64_t start, int64_t end,
                            std::string_view formatName, int64_t pageCount, std::string_view roll);

/// "<base> <format> (<count> pg.).pdf", with " roll <roll>" before ".pdf" when `roll` is
/// not empty.
std::string formatOutputName(std::string_view baseName, std::string_view formatName,
                             int64_t pageCount, std::string_view roll);

/// `name` with every character that would take a file outside its folder, that the file
/// system of `rule` refuses or that would cut the name short replaced by "_": "/", the
/// control characters (NUL among them, U+0000 to U+001F and U+007F), and under the
/// Windows rule "\" and < > : " | ? * as well. A name without them is returned unchanged.
std::string safeOutputName(std::string_view name, base::NameRule rule = base::kPlatformNameRule);

/// The file names of one run's outputs, all in one folder and in job order, with every
/// name that a file system of `rule` takes for an earlier one made distinct: " (2)" goes
/// before the final ".pdf" (at the end of a name without it), or " (3)" and so on, the
/// smallest number giving a name that no other output of the run has. Two jobs thus never
/// write one file; the first of them keeps its name.
std::vector<std::string> distinctNames(std::vector<std::string> names,
                                       base::NameRule rule = base::kPlatformNameRule);

/// The base name of the outputs when the caller gives none: for one input its file name
/// without the extension (the text from the last "."), Plan.PDF giving Plan and
/// plan.old.pdf plan.old; for any other number of inputs "merged".
std::string autoBaseName(const std::vector<std::string>& files);

/// The file-name part of each path, extension included, in order.
std::vector<std::string> baseNames(const std::vector<std::string>& files);

}  // namespace split
