#pragma once

// How every fuzz target takes its one input: the file named by its first argument (as
// afl-fuzz passes it with @@), or else all of standard input. Each target is a plain
// program as well: `fuzz_settings crash-input` replays one input and exits 0 when nothing
// went wrong; a fault ends it with a signal (a crash, or abort() for a broken promise).

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include <unistd.h>

namespace fuzz {

/// Ends the run as a crash, which afl-fuzz records, when `ok` is false.
inline void Check(bool ok, std::string_view what) {
  if (ok) return;
  std::cerr << "fuzz: broken promise: " << what << '\n';
  std::abort();
}

/// The bytes of the input.
inline std::string ReadInput(int argc, char** argv) {
  if (argc > 1) {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
      std::cerr << "fuzz: cannot read " << argv[1] << '\n';
      std::exit(2);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

/// The input as a regular file, for the readers that take a path: the named file itself,
/// or standard input copied into a temporary file that goes away with this object.
class InputFile {
 public:
  InputFile(int argc, char** argv) {
    if (argc > 1) {
      path_ = argv[1];
      return;
    }
    const std::string bytes = ReadInput(argc, argv);
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/sheetsort-fuzz-XXXXXX";
    const int fd = ::mkstemp(name.data());
    Check(fd >= 0, "a temporary file for the input");
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    Check(written, "writing the input to " + name);
    path_ = name;
    temporary_ = true;
  }
  ~InputFile() {
    if (temporary_) std::remove(path_.c_str());
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool temporary_ = false;
};

}  // namespace fuzz
