#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

fs::path programPath() {
  if (const char* p = std::getenv("SHEETSORT_PROGRAM"); p && *p) return p;
  return SHEETSORT_PROGRAM;
}

bool programIsWindows() { return programPath().extension() == ".exe"; }

namespace {

/// Starts the program as the forked child below would, without copying this process: the
/// tests start thousands of programs, and under AddressSanitizer a fork copies the page
/// tables of terabytes of reserved shadow memory, which cost more than the programs' own
/// runs. Runs under resource limits, which posix_spawn cannot set, and a start that fails
/// (the forked child then ends with the status a missing program gives) take the fork.
/// -1 when the program was not started.
pid_t spawn(const std::vector<char*>& argv, const std::vector<char*>& env, int out, int err,
            const fs::path& cwd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  pid_t pid = -1;
  // A group of its own, so that a run past its limit is killed with its children (wine).
  if (posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP) == 0 &&
      posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
      posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
      posix_spawn_file_actions_adddup2(&actions, out, 1) == 0 &&
      posix_spawn_file_actions_adddup2(&actions, err, 2) == 0 &&
      posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str()) == 0 &&
      posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), env.data()) != 0) {
    pid = -1;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

RunningProgram::RunningProgram(const fs::path& program, const std::vector<std::string>& args,
                               const fs::path& cwd, const RunOptions& options) {
  std::vector<std::string> argv;
  if (const char* w = std::getenv("SHEETSORT_PROGRAM_WRAPPER"); w && *w) {
    std::istringstream words(w);
    for (std::string word; words >> word;) argv.push_back(word);
  }
  argv.push_back(program.string());
  argv.insert(argv.end(), args.begin(), args.end());

  // Close-on-exec: a program that another thread of the tests starts meanwhile must not
  // inherit this run's write ends, or this run's output would stay open until that one ends.
  // dup2 below clears the flag on the program's own standard output and error.
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Everything the child needs is made here: between fork and exec a child of a process with
  // threads may only make async-signal-safe calls (no allocation, no setenv).
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string var = *e;
    const std::string name = var.substr(0, var.find('=') + 1);
    const bool replaced = std::any_of(options.env.begin(), options.env.end(), [&](const std::string& o) {
      return o.compare(0, name.size(), name) == 0;
    });
    if (!replaced) env.push_back(var);
  }
  for (const std::string& var : options.env) {
    if (var.find('=') != std::string::npos) env.push_back(var);
  }
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  pid_t pid = -1;
  const bool limited =
      options.openFileLimit > 0 || options.fileSizeLimit > 0 || options.addressSpaceLimit > 0;
  if (!limited) pid = spawn(cargv, cenv, outPipe[1], errPipe[1], cwd);
  if (pid < 0) pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // A group of its own, so that a run past its limit is killed with its children (wine).
    setpgid(0, 0);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    if (devnull > 2) close(devnull);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (options.openFileLimit > 0) {
      const rlim_t limit = static_cast<rlim_t>(options.openFileLimit);
      struct rlimit rl = {limit, limit};
      if (setrlimit(RLIMIT_NOFILE, &rl) != 0) _exit(125);
      // Whatever this process left open beyond the limit (gtest's, the pipes' other
      // ends) is no business of the program.
      for (int fd = 3; fd < 4096; ++fd) close(fd);
    }
    if (options.fileSizeLimit > 0) {
      const rlim_t limit = static_cast<rlim_t>(options.fileSizeLimit);
      struct rlimit rl = {limit, limit};
      // As `ulimit -f` leaves it: a write past the limit raises SIGXFSZ, which ends a
      // program that does not ignore it itself.
      ::signal(SIGXFSZ, SIG_DFL);
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(125);
    }
    if (options.addressSpaceLimit > 0) {
      const rlim_t limit = static_cast<rlim_t>(options.addressSpaceLimit);
      struct rlimit rl = {limit, limit};
      if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(125);
    }
    execve(cargv[0], cargv.data(), cenv.data());
    _exit(127);
  }
  setpgid(pid, pid);  // also here, so that no kill of the group comes before the child's own
  close(outPipe[1]);
  close(errPipe[1]);
  pid_ = pid;
  out_ = outPipe[0];
  err_ = errPipe[0];
  deadline_ = std::chrono::steady_clock::now() + options.timeLimit;
}

RunningProgram::~RunningProgram() {
  if (waited_) return;
  ::kill(pid_, SIGKILL);
  (void)wait();
}

void RunningProgram::signal(int sig) const { ::kill(pid_, sig); }

bool RunningProgram::ended() const {
  siginfo_t info{};
  // WNOWAIT leaves the ended program to wait().
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
  return info.si_pid == pid_;
}

RunResult RunningProgram::wait() {
  RunResult result;
  if (waited_) return result;
  waited_ = true;
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      result.endedBeforeLimit = ended();
      ::kill(-pid_, SIGKILL);
      ::kill(pid_, SIGKILL);
      break;
    }
    const int ready = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 60000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int wstatus = 0;
  waitpid(pid_, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  return result;
}

RunResult runProgram(const fs::path& program, const std::vector<std::string>& args,
                     const fs::path& cwd, const RunOptions& options) {
  return RunningProgram(program, args, cwd, options).wait();
}

RunResult runProgram(const fs::path& program, const std::vector<std::string>& args,
                     const fs::path& cwd, const std::vector<std::string>& env) {
  return runProgram(program, args, cwd, RunOptions{env, 0, 0, kRunLimit});
}

RunResult run(const std::vector<std::string>& args, const fs::path& cwd,
              const std::vector<std::string>& env) {
  return runProgram(programPath(), args, cwd, env);
}

std::string describeEnd(const RunResult& r) {
  if (r.timedOut && r.endedBeforeLimit) {
    return "ended, but its output stayed open past its time limit (held by another process)";
  }
  if (r.timedOut) return "killed after its time limit";
  if (r.signal != 0) return "signal " + std::to_string(r.signal);
  return "status " + std::to_string(r.status);
}

std::string programView(const fs::path& path) {
  if (!programIsWindows()) return path.string();
  std::string s = "Z:" + fs::absolute(path).string();
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

std::string settingsBeside(const fs::path& folder) {
  return programView(folder / "sheetprefs.json");
}

std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') q += '\\';
    q += c;
  }
  return q + "\"";
}

// Stands for the system's message inside an expected text on Windows.
static constexpr char kAnySystemText[] = "\x01system-text\x01";

std::string notFound() { return programIsWindows() ? kAnySystemText : "no such file or directory"; }

static bool matches(const std::string& actual, const std::string& expected, bool prefixOnly) {
  size_t at = expected.find(kAnySystemText);
  if (at == std::string::npos) {
    return prefixOnly ? actual.rfind(expected, 0) == 0 : actual == expected;
  }
  // The system's text runs to the end of its line.
  std::string before = expected.substr(0, at);
  std::string after = expected.substr(at + sizeof kAnySystemText - 1);
  if (actual.rfind(before, 0) != 0) return false;
  size_t end = actual.find('\n', before.size());
  if (end == std::string::npos) end = actual.size();
  if (end == before.size()) return false;
  std::string rest = actual.substr(end);
  return prefixOnly ? rest.rfind(after, 0) == 0 : rest == after;
}

bool sameErrorText(const std::string& actual, const std::string& expected) {
  return matches(actual, expected, false);
}

bool errorTextStartsWith(const std::string& actual, const std::string& expected) {
  return matches(actual, expected, true);
}

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = fs::temp_directory_path() / ("sheetsort-e2e-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& path, const std::string& content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

}  // namespace e2e
