#pragma once

#include <optional>
#include <string>
#include <vector>

namespace base {

/// The path of the running executable, or nothing when the system cannot tell.
std::optional<std::string> ExecutablePath();

#ifdef _WIN32
/// The process arguments that Windows hands over in UTF-16, as UTF-8 texts.
std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv);
#endif

/// The number of logical processors this process may run on (its affinity mask on Linux),
/// at least 1.
int LogicalProcessorCount();

/// Puts standard output and error in binary mode where the C library would otherwise turn
/// each line feed into CR LF: every line the program prints ends with a line feed alone.
void UseBinaryStandardStreams();

/// Makes a write to a pipe whose reader has gone (`sheetsort ... 2>&1 | head -1`) fail
/// with an error instead of ending the process by SIGPIPE. The console lines it loses are
/// dropped; the work goes on and ends as it would have. Nothing on Windows, which has no
/// such signal.
void IgnoreBrokenPipe();

/// Makes a write beyond the file-size limit (`ulimit -f`, RLIMIT_FSIZE) fail with an error
/// ("file too large") instead of ending the process by SIGXFSZ, so that it takes the way
/// out of any failed write: its temporary files removed, an earlier output left as it was,
/// one error line and status 1. Nothing on Windows, which has no such signal.
void IgnoreFileSizeLimitSignal();

}  // namespace base
