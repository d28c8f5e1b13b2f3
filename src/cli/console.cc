/*
 * Builds the progress and time lines and passes text on to the standard streams. The two make
 * functions return callbacks that format a complete line first and then hand it over in one call,
 * which keeps lines from different threads apart.
 */
#include "cli/console.h"

#include <charconv>

#include "base/fs.h"

namespace cli {
namespace {

void appendInt(std::string& out, int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 24 characters hold every int64
  // to_chars adds no terminating zero, so `end` marks where the text stops. The longest value,
  // -9223372036854775808, takes 20 characters.
  out.append(buf, end);
}

}  // namespace

std::string FormatProgressLine(int64_t done, int64_t total, std::string_view label) {
  std::string line = "[progress] ";
  appendInt(line, done);
  line.push_back('/');
  appendInt(line, total);
  line.append(" done: ").append(label).push_back('\n');
  return line;
}

std::string FormatTimingLine(std::string_view label, std::chrono::nanoseconds elapsed) {
  std::string line = "[time] ";
  line.append(label).append(" = ");
  appendInt(line, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  line.append(" ms\n");
  return line;
}

base::ProgressFunc makeProgressFunc(bool enabled) {
  // An empty function tests as false, so a caller can see that printing is off.
  if (!enabled) return {};
  return [](int64_t done, int64_t total, std::string_view label) {
    base::WriteToStderr(FormatProgressLine(done, total, label));
  };
}

base::TimingFunc makeTimingFunc(bool enabled) {
  if (!enabled) return {};
  return [](std::string_view label, std::chrono::nanoseconds elapsed) {
    base::WriteToStderr(FormatTimingLine(label, elapsed));
  };
}

void WriteStderr(std::string_view text) { base::WriteToStderr(text); }

void WriteStdout(std::string_view text) { base::WriteToStdout(text); }

}  // namespace cli
