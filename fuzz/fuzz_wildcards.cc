// Wildcard patterns, as input arguments, against a small fixed tree of files and folders.
// The pattern is expanded inside the tree as the program expands an input argument, and
// the folder listing and the name matcher must agree with each other.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/fs.h"
#include "cli/expand.h"
#include "cli/glob.h"
#include "fuzz_input.h"

namespace {

namespace fs = std::filesystem;

// Names that wildcards stumble on: dots, brackets, stars and question marks in names,
// backslashes (ordinary characters here), spaces, several letter cases, UTF-8, a link to
// a folder and one that points nowhere.
void MakeTree(const fs::path& root) {
  const char* files[] = {
      "a.pdf", "A.PDF", "b.Pdf", ".hidden.pdf", "notes.txt", "[x].pdf", "a*b.pdf", "q?.pdf",
      "back\\slash.pdf", "with space.pdf", "заказ.pdf", "ñ.pdf", "-dash.pdf", "x-",
      "sub/c.pdf", "sub/d.txt", "sub/deep/e.pdf", "sub/deep/f.pdf", "sub2/g.PDF",
      "only-txt/readme.txt", "[sub]/h.pdf"};
  for (const char* f : files) {
    fs::create_directories((root / f).parent_path());
    std::ofstream(root / f) << "%PDF-1.4\n";
  }
  fs::create_directories(root / "empty");
  fs::create_directory_symlink("sub", root / "link-to-sub");
  fs::create_symlink("missing.pdf", root / "dangling.pdf");
}

// The tree, made once per machine and user below the temporary folder and reused by
// every run: built beside its final name and renamed, so a run never sees half a tree.
fs::path Tree() {
  const fs::path root = fs::temp_directory_path() /
                        ("sheetsort-fuzz-wildcards-1-" + std::to_string(::getuid()));
  if (fs::is_directory(root)) return root;
  const fs::path partial = root.string() + "." + std::to_string(::getpid());
  fs::remove_all(partial);
  MakeTree(partial);
  std::error_code ec;
  fs::rename(partial, root, ec);
  if (ec) fs::remove_all(partial);  // another run made it first
  return root;
}

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = fuzz::ReadInput(argc, argv);
  pattern = pattern.substr(0, pattern.find('\0'));  // a process argument ends at NUL
  // Stay inside the tree: a pattern that leaves it would walk the whole machine.
  if (pattern.starts_with('/') || pattern.find("..") != std::string::npos) return 0;
  fs::current_path(Tree());

  auto expanded = cli::expandOneInputArg(pattern);
  if (expanded) {
    // Every entry of a walked folder that is not a folder counts, so a link that points
    // nowhere is listed too (and fails when it is opened).
    for (const std::string& path : *expanded) {
      struct stat st{};
      fuzz::Check(::lstat(path.c_str(), &st) == 0 && cli::isPDFPath(path),
                  "an expanded input is an entry of the tree named .pdf: " + path);
    }
  }

  // Glob matches element by element; Match sees the whole pattern, where a class may span
  // a "/" ("[a-/]"). They answer the same only for a pattern of one element.
  auto globbed = cli::Glob(pattern);
  if (pattern.find('/') != std::string::npos) return 0;
  if (!globbed) {
    fuzz::Check(!cli::Match(pattern, "a.pdf").has_value(), "a malformed pattern fails Match too");
    return 0;
  }

  // One element with wildcards: Glob lists exactly the names of the tree's top folder that
  // Match accepts. (Without wildcards Glob only asks whether the path exists: "." is there.)
  if (!cli::hasGlobMeta(pattern)) return 0;
  std::set<std::string> listed;
  for (const auto& entry : fs::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    auto m = cli::Match(pattern, name);
    fuzz::Check(m.has_value(), "a pattern Glob accepts is accepted by Match");
    if (*m) listed.insert(name);
  }
  const std::set<std::string> found(globbed->begin(), globbed->end());
  fuzz::Check(found == listed, "Glob finds the names Match accepts");
  return 0;
}
