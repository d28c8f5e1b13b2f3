/*
 * Turns the texts of the output and base-name options into paths to write, and refuses names that
 * would reach a Windows device or replace an input. The functions share no state; the commands
 * call a device check on the text as typed, then outputFileFor or splitBaseNameArg to get the
 * path, and checkReportPath on the finished report path. The name rule is a parameter, so the
 * Windows behaviour can be exercised on any platform.
 */
#include "cli/output_paths.h"

#include "base/fs.h"
#include "base/path.h"
#include "base/text.h"

namespace cli {

std::string ensureOutputExt(std::string_view path, std::string_view ext) {
  path = base::TrimSpace(path);
  ext = base::TrimSpace(ext);
  if (path.empty() || ext.empty()) return std::string(path);
  if (ext.front() == '.') ext.remove_prefix(1);
  // An extension of "." alone is empty by now; without this second test "out" would become "out.".
  if (ext.empty()) return std::string(path);
  // Scans back from the end and stops at the last separator, so a dot in a folder does not count:
  // "jobs.2024/out" still gets its extension. For "dir/" the loop ends at once and the result is
  // "dir/.pdf".
  for (std::size_t i = path.size(); i > 0 && !base::IsAnySeparator(path[i - 1]); --i) {
    if (path[i - 1] == '.') return std::string(path);
  }
  std::string out(path);
  out.append(".").append(ext);
  return out;
}

std::string outputFileFor(std::string_view path, std::string_view ext, base::NameRule rule) {
  const std::string trimmed(base::TrimSpace(path));
  // A failed Stat, as for a file that does not exist yet, falls through to the ordinary naming
  // below.
  if (auto st = base::Stat(trimmed); st && st->type == base::FileType::kOther) return trimmed;
  // StoredPath has to run first: under kWindows "all." becomes "all" and then "all.pdf", while in
  // the other order the dot would pass for an extension.
  return ensureOutputExt(base::StoredPath(trimmed, rule), ext);
}

namespace {

// The first element of `path` that names a Windows device, up to `end` (the elements at or
// beyond it are not looked at), as "%q is the Windows device X, not a file/folder".
base::Result<void> checkElements(std::string_view what, std::string_view path, std::size_t end,
                                 base::NameRule rule) {
  if (rule == base::NameRule::kExact) return {};
  // A device path ("\\.\COM1", "\\?\C:\...") is taken as written.
  if (path.starts_with("\\\\.\\") || path.starts_with("\\\\?\\")) return {};
  std::size_t start = base::VolumeNameLength(path);
  while (start < end) {
    std::size_t stop = start;
    while (stop < path.size() && !base::IsAnySeparator(path[stop])) ++stop;
    const std::string_view element = path.substr(start, stop - start);
    if (const std::string device = base::DeviceName(element, rule); !device.empty()) {
      // Trailing separators do not make an element a folder: in "out/Con.d/" the last element is
      // "Con.d", so the message says "not a file".
      const bool last = path.find_first_not_of("/\\", stop) == std::string_view::npos;
      return base::Fail(std::string(what) + " " + base::Quote(std::string(path)) + ": " +
                        base::Quote(std::string(element)) + " is the Windows device " + device +
                        (last ? ", not a file" : ", not a folder"));
    }
    // This may step one past the end of the path, which ends the loop because `end` is at most the
    // path's size.
    start = stop + 1;
  }
  return {};
}

}  // namespace

base::Result<void> checkOutputNotDevice(std::string_view path, base::NameRule rule) {
  path = base::TrimSpace(path);
  // The size test lets through the bare name only; "NUL.csv" also yields the device NUL but goes
  // on to be refused.
  if (base::DeviceName(path, rule) == "NUL" && path.size() == 3) return {};
  return checkElements("output", path, path.size(), rule);
}

base::Result<void> checkBaseNameNotDevice(std::string_view text, base::NameRule rule) {
  text = base::TrimSpace(text);
  // The last element, trailing separators ignored, is the name.
  std::size_t end = text.size();
  while (end > 0 && base::IsAnySeparator(text[end - 1])) --end;
  while (end > 0 && !base::IsAnySeparator(text[end - 1])) --end;
  // `end` is now where the last element starts. For "out\aux\x" it is 8, so "out" and "aux" are
  // checked and "x" is not; for plain "aux" it is 0 and nothing is. The whole text is passed so
  // that the message can quote it.
  return checkElements("base name", text, end, rule);
}

base::Result<void> checkReportPath(const std::string& reportPath,
                                   const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    if (base::SameFile(reportPath, input)) {
      return base::Fail("report " + base::Quote(reportPath) + " would replace the input " +
                        base::Quote(input));
    }
  }
  return {};
}

BaseNameParts splitBaseNameArg(std::string_view text, base::NameRule rule) {
  text = base::TrimSpace(text);
  if (text.empty()) return {};
  const std::size_t volLen = base::VolumeNameLength(text);
  if (volLen == 0 && text.find_first_of("/\\") == std::string_view::npos) {
    return BaseNameParts{"", std::string(text)};
  }

  // The folder is everything up to the last separator; the name is the last element with
  // trailing separators ignored.
  std::size_t cut = text.size();
  while (cut > volLen && !base::IsAnySeparator(text[cut - 1])) --cut;
  // The separator stays in the folder part, so "/order42" gives "/" and the root is not lost.
  std::string_view folderPart = text.substr(0, cut);
  std::string folder =
      folderPart.empty() ? "." : base::Clean(base::StoredPath(base::ToPlatformSeparators(folderPart), rule));
  // An empty folder tells the caller that none was given, so "./order42" acts like "order42".
  if (folder == ".") folder.clear();

  std::size_t end = text.size();
  while (end > volLen && base::IsAnySeparator(text[end - 1])) --end;
  std::size_t start = end;
  while (start > volLen && !base::IsAnySeparator(text[start - 1])) --start;
  return BaseNameParts{std::move(folder), std::string(text.substr(start, end - start))};
}

}  // namespace cli
