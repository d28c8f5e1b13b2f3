#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

/// What one run of the program printed and how it ended.
struct RunResult {
  std::string out;  ///< standard output
  std::string err;  ///< standard error
  int status = -1;  ///< exit status; -1 when it did not exit normally
};

/// The program under test: $SHEETSORT_PROGRAM, else the one this build made.
std::filesystem::path programPath();

/// Runs `program` with `args` in the folder `cwd`, with no standard input. When
/// $SHEETSORT_PROGRAM_WRAPPER is set (e.g. wine's loader for sheetsort.exe), the program
/// runs through it.
RunResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& cwd);

/// runProgram with programPath().
RunResult run(const std::vector<std::string>& args, const std::filesystem::path& cwd);

/// Whether the program under test is the Windows build.
bool programIsWindows();

/// A fresh empty folder, removed with its contents when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

/// The whole content of a file ("" when it cannot be read).
std::string readFile(const std::filesystem::path& path);

/// Writes `content` to `path`, creating parent folders.
void writeFile(const std::filesystem::path& path, const std::string& content);

}  // namespace e2e
