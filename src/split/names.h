#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

/// `name` with every character that would take a file outside its folder or that the file
/// system refuses replaced by "_": the path separators ("/"; on Windows also "\"), and on
/// Windows the characters < > : " | ? * and the control characters. A name without them
/// is returned unchanged.
std::string safeOutputName(std::string_view name);

/// The base name of the outputs when the caller gives none: for one input its file name
/// without the extension (the text from the last "."), Plan.PDF giving Plan and
/// plan.old.pdf plan.old; for any other number of inputs "merged".
std::string autoBaseName(const std::vector<std::string>& files);

/// The file-name part of each path, extension included, in order.
std::vector<std::string> baseNames(const std::vector<std::string>& files);

}  // namespace split
