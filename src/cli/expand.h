#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace cli {

// Input arguments (PDF files, folders, wildcard patterns) turned into the ordered list of
// PDF paths that every command analyses, numbers and merges in that order. Only file
// status and folder listings are used; no file is opened.

/// The paths of all `args` in argument order, duplicates kept. No arguments give an empty
/// list; the first argument that fails ends the expansion with its error.
base::Result<std::vector<std::string>> expandInputPDFArgs(const std::vector<std::string>& args);

/// The paths of one argument, trimmed of white space: none for a blank argument, those of
/// expandPathRecursive for a plain path or for one that names an existing file or folder
/// as written even though it holds wildcard characters, and otherwise, for a wildcard
/// pattern, those of every match in byte order. Errors: "bad wildcard %q: <reason>", "no files matched %q", and those of
/// expandPathRecursive for a match.
base::Result<std::vector<std::string>> expandOneInputArg(std::string_view arg);

/// A PDF file as given, or every PDF file at any depth below a folder (links to folders are
/// not entered), each the folder joined with its relative path, cleaned, in byte order.
/// Errors: "input %q: <system message>", "input %q is not a pdf file",
/// "walk %q: <reason>", "folder %q does not contain pdf files".
base::Result<std::vector<std::string>> expandPathRecursive(std::string_view path);

/// Whether the extension of `path` (from the last "." after the last "/" or "\") is ".pdf"
/// in any letter case.
bool isPDFPath(std::string_view path);

/// Whether `text` holds one of the wildcard characters "*", "?" and "[".
bool hasGlobMeta(std::string_view text);

}  // namespace cli
