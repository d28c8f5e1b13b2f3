/*
 * Decides at the end of a run whether the console window should wait for Enter, and does the
 * waiting. EndInConsole asks the host what it sees, and prompts and waits only if KeepConsoleOpen
 * agrees.
 */
#include "cli/console_end.h"

#include <string_view>

#include "base/fs.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace cli {

bool KeepConsoleOpen(const ConsoleEnd& end) {
  return end.attached == 1 && end.inputIsConsole && end.errorIsConsole && end.wrote;
}

void EndInConsole(ConsoleHost& host) {
  if (!KeepConsoleOpen(host.Look())) return;
  host.Write(kPressEnterLine);
  host.WaitForEnter();
}

namespace {

class systemConsole : public ConsoleHost {
 public:
  ConsoleEnd Look() override {
    ConsoleEnd end;
    end.wrote = base::WroteToStandardStreams();
#ifdef _WIN32
    DWORD ids[2];
    // The call returns the full number of processes even when the array is too small, so two slots
    // are enough to tell one from several.
    end.attached = GetConsoleProcessList(ids, 2);
    DWORD mode = 0;
    // GetConsoleMode fails on a handle that is a file or a pipe, which is how redirection shows.
    end.inputIsConsole = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    end.errorIsConsole = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#endif
    return end;
  }

  void Write(std::string_view text) override { base::WriteToStderr(text); }

  void WaitForEnter() override {
#ifdef _WIN32
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    wchar_t buffer[64];
    DWORD read = 0;
    // The console hands over a line once Enter is pressed; a longer line comes in parts.
    while (ReadConsoleW(in, buffer, 64, &read, nullptr) && read > 0) {
      if (std::wstring_view(buffer, read).find_first_of(L"\r\n") != std::wstring_view::npos) break;
    }
#endif
  }
};

}  // namespace

ConsoleHost& SystemConsole() {
  static systemConsole console;
  return console;
}

}  // namespace cli
