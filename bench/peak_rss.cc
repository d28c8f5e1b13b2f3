// peak_rss [-o FILE] [--] COMMAND [ARGS...]
//
// Runs COMMAND and reports its wall time, peak resident set size and CPU time as one line:
// "<elapsed seconds> <peak RSS in KiB> <exit status> <user + system CPU seconds>", on
// standard error or into FILE. The CPU time tells a slow program from a busy machine.
// The command's own streams are passed through untouched, so a caller may discard them.
// Exits with the command's status (128 + signal number when it was killed, 127 when it
// could not be started).

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

constexpr char kUsage[] =
    "usage: peak_rss [-o FILE] [--] COMMAND [ARGS...]\n"
    "Runs COMMAND and writes \"<seconds> <peak RSS KiB> <status> <CPU seconds>\" to\n"
    "standard error or FILE.\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* out_path = nullptr;
  int first = 1;
  while (first < argc) {
    const std::string_view arg = argv[first];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "-o" && first + 1 < argc && argv[first + 1][0] != '-') {
      out_path = argv[first + 1];
      first += 2;
    } else if (arg == "--") {
      ++first;
      break;
    } else if (arg.starts_with("-")) {
      // An option this tool does not know, or -o without a file: never a command to run.
      std::fprintf(stderr, "peak_rss: unknown option or missing file \"%s\"\n", argv[first]);
      return usage();
    } else {
      break;
    }
  }
  if (first >= argc) return usage();

  const double start = now();
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "peak_rss: fork: %s\n", std::strerror(errno));
    return 127;
  }
  if (child == 0) {
    execvp(argv[first], argv + first);
    std::fprintf(stderr, "peak_rss: cannot run %s: %s\n", argv[first], std::strerror(errno));
    _exit(127);
  }

  int wstatus = 0;
  rusage usage{};
  pid_t waited = 0;
  do {
    waited = wait4(child, &wstatus, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  const double elapsed = now() - start;
  if (waited < 0) {
    std::fprintf(stderr, "peak_rss: wait: %s\n", std::strerror(errno));
    return 127;
  }
  const int status = WIFEXITED(wstatus)     ? WEXITSTATUS(wstatus)
                     : WIFSIGNALED(wstatus) ? 128 + WTERMSIG(wstatus)
                                            : 127;

  std::FILE* out = stderr;
  if (out_path != nullptr) {
    out = std::fopen(out_path, "w");
    if (out == nullptr) {
      std::fprintf(stderr, "peak_rss: open %s: %s\n", out_path, std::strerror(errno));
      return 127;
    }
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // ru_maxrss is in KiB on Linux.
  std::fprintf(out, "%.6f %ld %d %.6f\n", elapsed, usage.ru_maxrss, status, cpu);
  if (out != stderr && std::fclose(out) != 0) return 127;
  return status;
}
