/*
 * Turns the user's input arguments into one flat list of PDF paths. Each argument is trimmed, then
 * treated as a plain path or as a wildcard pattern whose sorted matches go through the same path
 * step, which either accepts a file or walks a folder. The first error travels up unchanged and
 * discards the paths gathered so far. Nothing removes duplicates, so a file named directly and
 * found again through its folder appears twice.
 */
#include "cli/expand.h"

#include <algorithm>

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"
#include "cli/glob.h"

namespace cli {

base::Result<std::vector<std::string>> expandInputPDFArgs(const std::vector<std::string>& args) {
  std::vector<std::string> paths;
  for (const std::string& arg : args) {
    auto one = expandOneInputArg(arg);
    if (!one) return one;
    paths.insert(paths.end(), one->begin(), one->end());
  }
  return paths;
}

base::Result<std::vector<std::string>> expandOneInputArg(std::string_view arg) {
  arg = base::TrimSpace(arg);
  if (arg.empty()) return std::vector<std::string>{};
  // A name that holds "[" is common on Windows ("Invoice [copy].pdf", "scan[1.pdf"): an
  // argument that names an existing file or folder as written is that path, not a pattern.
  if (!hasGlobMeta(arg) || base::Stat(std::string(arg))) return expandPathRecursive(arg);

  auto matches = Glob(arg);
  if (!matches) return base::Fail("bad wildcard " + base::Quote(arg), matches.error());
  if (matches->empty()) return base::Fail("no files matched " + base::Quote(arg));
  // Sorted before expansion, so the files of each matched folder stay together: "sc*" gives all of
  // "sc" before those of "scans".
  std::sort(matches->begin(), matches->end());

  std::vector<std::string> paths;
  for (const std::string& match : *matches) {
    auto found = expandPathRecursive(match);
    if (!found) return found;
    paths.insert(paths.end(), found->begin(), found->end());
  }
  return paths;
}

base::Result<std::vector<std::string>> expandPathRecursive(std::string_view path) {
  const std::string given(path);
  auto st = base::Stat(given);
  if (!st) return base::Fail("input " + base::Quote(given), st.error());

  // Whatever is not a folder must carry the extension itself, so a pattern that also matches
  // "b.txt" fails as a whole.
  if (st->type != base::FileType::kDirectory) {
    if (!isPDFPath(given)) return base::Fail("input " + base::Quote(given) + " is not a pdf file");
    return std::vector<std::string>{given};
  }

  std::vector<std::string> paths;
  auto walked = base::WalkTree(given, [&](const base::WalkEntry& e) {
    // Inside a folder other files are skipped silently, unlike a file that was named or matched.
    if (e.type != base::FileType::kDirectory && isPDFPath(e.path)) paths.push_back(e.path);
  });
  if (!walked) return base::Fail("walk " + base::Quote(given), walked.error());
  if (paths.empty()) return base::Fail("folder " + base::Quote(given) + " does not contain pdf files");
  // Sorts whole paths, so "two/a.pdf" precedes "two/a/z.pdf", as "." is a smaller byte than "/".
  std::sort(paths.begin(), paths.end());
  return paths;
}

bool isPDFPath(std::string_view path) {
  // i ends just past the last "." or separator: for "a.pdf" it stops at 2, and ext becomes ".pdf".
  // For "dir.pdf/b" it stops after the "/", so the folder's dot does not count.
  std::size_t i = path.size();
  while (i > 0 && !base::IsAnySeparator(path[i - 1]) && path[i - 1] != '.') --i;
  if (i == 0 || path[i - 1] != '.') return false;
  std::string_view ext = path.substr(i - 1);
  if (ext.size() != 4) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(ext[1]) == 'p' && lower(ext[2]) == 'd' && lower(ext[3]) == 'f';
}

bool hasGlobMeta(std::string_view text) {
  return text.find_first_of("*?[") != std::string_view::npos;
}

}  // namespace cli
