#pragma once

#include <string_view>

namespace cli {

// Windows closes the console window that it opened for the program (a file dropped on
// sheetsort.exe, a double-click) the moment the program exits, and the shop never reads
// the error line. The program then keeps the window open until Enter is pressed; never
// when started from cmd.exe or a script, whose window stays, nor when its input or error
// is redirected, where nobody may be there to press a key.

/// What the program finds at its end.
struct ConsoleEnd {
  unsigned attached = 0;        ///< processes attached to the console; 0 without a console
  bool inputIsConsole = false;  ///< standard input reads from the console
  bool errorIsConsole = false;  ///< standard error writes to the console
  bool wrote = false;           ///< the run wrote anything to standard output or error
};

/// Whether to end with the prompt and wait: the program is the console's only process (the
/// system opened the window for it), standard input and error are that console, and the
/// run left something on it to read (an error, progress or time lines, the split's line).
bool KeepConsoleOpen(const ConsoleEnd& end);

/// The console calls EndInConsole makes, so that tests can stand in for the system.
class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;
  virtual ConsoleEnd Look() = 0;
  /// Writes `text` to standard error.
  virtual void Write(std::string_view text) = 0;
  /// Returns once a line is entered or the input ends.
  virtual void WaitForEnter() = 0;
};

/// The prompt written before the wait.
inline constexpr std::string_view kPressEnterLine = "Press Enter to close this window.\n";

/// At the program's end: when KeepConsoleOpen, writes kPressEnterLine and waits.
void EndInConsole(ConsoleHost& host);

/// The system's console: on Windows the calls above; elsewhere it finds no console.
ConsoleHost& SystemConsole();

}  // namespace cli
