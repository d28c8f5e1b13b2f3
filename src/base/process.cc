/*
 * Answers questions about the running process and sets its output and signal behaviour, with one
 * body per platform. The functions keep no state of their own, but the stream and signal setters
 * change the whole process, so they affect only output written after the call. Where a platform
 * needs no such step the body is empty.
 */
#include "base/process.h"

#include "base/utf16.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#else
#include <sched.h>
#include <unistd.h>

#include <csignal>
#endif

#include <thread>
#include <vector>

namespace base {

int LogicalProcessorCount() {
#ifdef __linux__
  // The affinity mask counts only processors this process may run on: pinned to 2 of 16, it gives
  // 2.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
#endif
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

std::optional<std::string> ExecutablePath() {
#ifdef _WIN32
  std::vector<wchar_t> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return std::nullopt;
    // A truncated path returns the full buffer size, so only a smaller n proves it complete.
    if (n < buf.size()) {
      return Narrow(std::wstring_view(buf.data(), n));
    }
    if (buf.size() >= 32768) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
#else
  std::vector<char> buf(4096);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::nullopt;
    // readlink cuts silently and adds no terminator, hence the strict comparison and explicit
    // length.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    if (buf.size() >= (1u << 20)) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
#endif
}

#ifdef _WIN32
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    args.push_back(Narrow(argv[i]));
  }
  return args;
}

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}
void IgnoreBrokenPipe() {}
void IgnoreFileSizeLimitSignal() {}
#else
void UseBinaryStandardStreams() {}

// Writing to a closed pipe then fails with EPIPE instead of ending the process.
void IgnoreBrokenPipe() { std::signal(SIGPIPE, SIG_IGN); }

void IgnoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }
#endif

}  // namespace base
