#pragma once

// For tests only: a folder of their own for the files they write.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace inspect::testing {

/// A new empty folder below the system's temporary folder, removed with its contents when
/// the object goes away. `path` is empty if the folder could not be made.
class TempDir {
 public:
  TempDir() {
    std::error_code ec;
    std::string pattern =
        (std::filesystem::temp_directory_path(ec) / "sheetsort-inspect-XXXXXX").string();
    if (ec) return;
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  /// `name` inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace inspect::testing
