#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/callbacks.h"

namespace cli {

// Console lines. Every line is formatted whole and handed to its stream in one write, so
// lines printed by worker threads at the same time never mix inside a line.

/// "[progress] <done>/<total> done: <label>" and a line feed.
std::string FormatProgressLine(int64_t done, int64_t total, std::string_view label);

/// "[time] <label> = <ms> ms" and a line feed, the elapsed time in whole milliseconds
/// truncated toward zero (1.9 ms prints as 1).
std::string FormatTimingLine(std::string_view label, std::chrono::nanoseconds elapsed);

/// A printer of progress lines on standard error, or an empty function when not enabled.
/// Safe to call from several threads at once.
base::ProgressFunc makeProgressFunc(bool enabled);

/// A printer of time lines on standard error, or an empty function when not enabled.
/// Safe to call from several threads at once.
base::TimingFunc makeTimingFunc(bool enabled);

/// Writes `text` (whole lines, line feeds included) to standard error in one write.
void WriteStderr(std::string_view text);

/// Writes `text` to standard output in one write; only the help text goes there.
void WriteStdout(std::string_view text);

}  // namespace cli
