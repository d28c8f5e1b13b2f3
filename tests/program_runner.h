#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

/// What one run of the program printed and how it ended.
struct RunResult {
  std::string out;  ///< standard output
  std::string err;  ///< standard error
  int status = -1;  ///< exit status; -1 when it did not exit normally
  int signal = 0;   ///< the signal that ended the program; 0 when it exited
  bool timedOut = false;  ///< it ran past its time limit and was killed
  /// With timedOut: the program itself had ended, but a process it left (or one that
  /// inherited its output) kept its output open.
  bool endedBeforeLimit = false;
};

/// How long one run may take before wait() kills it. Generous: it catches hangs, not
/// slowness, also under sanitizers and wine.
inline constexpr std::chrono::seconds kRunLimit{300};

/// How to start the program beyond its arguments and folder.
struct RunOptions {
  /// Variables ("NAME=value") set for the program on top of this process's own.
  std::vector<std::string> env;
  /// The most files the program may hold open (RLIMIT_NOFILE); 0 keeps this process's.
  long openFileLimit = 0;
  /// The largest file the program may write (RLIMIT_FSIZE, SIGXFSZ at its default action,
  /// as `ulimit -f` sets them up); 0 keeps this process's.
  long fileSizeLimit = 0;
  /// How long the run may take; past it, wait() kills the program together with the
  /// processes it started (its process group, e.g. wine's) and sets timedOut.
  std::chrono::seconds timeLimit = kRunLimit;
  /// The most address space the program may take (RLIMIT_AS, bytes); 0 keeps this
  /// process's. Meaningless under AddressSanitizer, which reserves terabytes for itself.
  long long addressSpaceLimit = 0;
};

/// The program running while the test watches it; its standard output and error are
/// collected by wait(). Output beyond a pipe's buffer (64 KiB) stalls the program until
/// wait() is called. The destructor kills a program not yet waited for. The program runs
/// in a process group of its own.
class RunningProgram {
 public:
  RunningProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::filesystem::path& cwd, const RunOptions& options = {});
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  int pid() const { return pid_; }
  /// Sends `sig` to the program.
  void signal(int sig) const;
  /// Whether the program has ended (it is then still to be waited for).
  bool ended() const;
  /// Waits for the end and returns what the program printed and how it ended. A program
  /// still running after the time limit of its options is killed with its process group.
  RunResult wait();

 private:
  int pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool waited_ = false;
  std::chrono::steady_clock::time_point deadline_;
};

/// The program under test: $SHEETSORT_PROGRAM, else the one this build made.
std::filesystem::path programPath();

/// Runs `program` with `args` in the folder `cwd`, with no standard input. When
/// $SHEETSORT_PROGRAM_WRAPPER is set (a command and its first arguments, separated by
/// blanks: e.g. "/usr/bin/setarch -R /usr/lib/wine/wine64" for sheetsort.exe), the program runs
/// through it.
/// `env` holds variables ("NAME=value") set for the program on top of this process's own.
RunResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& cwd, const std::vector<std::string>& env = {});

/// runProgram with the options of `options`.
RunResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::filesystem::path& cwd, const RunOptions& options);

/// runProgram with programPath().
RunResult run(const std::vector<std::string>& args, const std::filesystem::path& cwd,
              const std::vector<std::string>& env = {});

/// How a run ended, for failure messages: "status 1", "signal 11" or "killed after its
/// time limit".
std::string describeEnd(const RunResult& r);

/// Whether the program under test is the Windows build.
bool programIsWindows();

/// `path` as the program under test sees it: unchanged for the native build; for the
/// Windows build under wine, on wine's drive Z: with backslashes ("Z:\\tmp\\x").
std::string programView(const std::filesystem::path& path);

/// Where the program under test looks for its settings when it lies in `folder`.
std::string settingsBeside(const std::filesystem::path& folder);

/// `s` in double quotes with backslashes and quotes escaped, as the program quotes names.
std::string quoted(const std::string& s);

/// The system's message for a missing file in an expected error line. On Windows the
/// system words it in its own way: there the expectation stands for any non-empty text.
std::string notFound();

/// Whether `actual` equals `expected`, where a notFound() inside `expected` matches the
/// system's own message on Windows.
bool sameErrorText(const std::string& actual, const std::string& expected);

/// Whether `actual` begins with `expected`, with notFound() as in sameErrorText.
bool errorTextStartsWith(const std::string& actual, const std::string& expected);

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
