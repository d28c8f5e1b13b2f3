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
  if (ext.empty()) return std::string(path);
  for (std::size_t i = path.size(); i > 0 && !base::IsAnySeparator(path[i - 1]); --i) {
    if (path[i - 1] == '.') return std::string(path);
  }
  std::string out(path);
  out.append(".").append(ext);
  return out;
}

std::string outputFileFor(std::string_view path, std::string_view ext, base::NameRule rule) {
  const std::string trimmed(base::TrimSpace(path));
  if (auto st = base::Stat(trimmed); st && st->type == base::FileType::kOther) return trimmed;
  return base::StoredPath(ensureOutputExt(path, ext), rule);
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
  std::string_view folderPart = text.substr(0, cut);
  std::string folder =
      folderPart.empty() ? "." : base::Clean(base::StoredPath(base::ToPlatformSeparators(folderPart), rule));
  if (folder == ".") folder.clear();

  std::size_t end = text.size();
  while (end > volLen && base::IsAnySeparator(text[end - 1])) --end;
  std::size_t start = end;
  while (start > volLen && !base::IsAnySeparator(text[start - 1])) --start;
  return BaseNameParts{std::move(folder), std::string(text.substr(start, end - start))};
}

}  // namespace cli
