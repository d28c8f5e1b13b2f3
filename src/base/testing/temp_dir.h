#pragma once

// For tests only: a scratch folder per test and whole-file reads and writes, the same on
// POSIX systems and on Windows. Paths are UTF-8 texts, as everywhere in the program.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

namespace base::testing {

/// The standard library's path for a UTF-8 text. A plain narrow text would be read in the
/// ANSI code page on Windows and lose every character outside it.
inline std::filesystem::path FsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

/// The UTF-8 text of `path` with "/" separators (which Windows takes as well as "\").
inline std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

/// The bytes of the file at `path`, or nothing when it cannot be opened.
inline std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Replaces the file at `path` with `bytes`; false when it cannot be written.
inline bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

/// A new empty folder below the system's temporary folder, "<prefix><random number>",
/// removed with everything in it when the object goes away. `path()` is empty (and the
/// test has failed) when no folder could be made.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "sheetsort-test-") {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
      ADD_FAILURE() << "no temporary folder: " << ec.message();
      return;
    }
    // create_directory is false for a folder that exists: another test or process took
    // that name, so draw again.
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path candidate = base / FsPath(std::string(prefix) + std::to_string(rd()));
      if (std::filesystem::create_directory(candidate, ec)) {
        path_ = Utf8(candidate);
        return;
      }
      if (ec) break;
    }
    ADD_FAILURE() << "cannot make a folder below " << Utf8(base) << ": " << ec.message();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(FsPath(path_), ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The folder, with "/" separators.
  const std::string& path() const { return path_; }

  /// `rel` inside the folder: the folder, "/" and `rel` as it is written.
  std::string File(std::string_view rel) const { return path_ + "/" + std::string(rel); }

  /// Writes `bytes` to `rel` inside the folder, making the folders on the way, and returns
  /// its path (File(rel)).
  std::string Write(std::string_view rel, std::string_view bytes) const {
    const std::string path = File(rel);
    std::error_code ec;
    std::filesystem::create_directories(FsPath(path).parent_path(), ec);
    EXPECT_TRUE(WriteFile(path, bytes)) << "cannot write " << path;
    return path;
  }

  /// Makes the folder `rel` inside the folder with its parents and returns its path.
  std::string MakeDir(std::string_view rel) const {
    const std::string path = File(rel);
    std::error_code ec;
    std::filesystem::create_directories(FsPath(path), ec);
    EXPECT_FALSE(ec) << "cannot make " << path << ": " << ec.message();
    return path;
  }

 private:
  std::string path_;
};

}  // namespace base::testing
