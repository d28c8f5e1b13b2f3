// Starts a program on this process's console and stops it the way a Windows user does, for
// the end-to-end tests that run sheetsort.exe under wine:
//
//   stop_program <how> <go-file> <temp-folder> <program> [arguments...]
//
// <how> is ctrl-c or ctrl-break (the console event, sent to every process on the console,
// as the keys do) or terminate (TerminateProcess with status 1, as End task does). The
// program runs with TMP and TEMP set to <temp-folder> and this process's standard handles;
// it is stopped once <go-file> exists (the test makes it at the moment it chooses). Prints
// "stopped" or "ended first" and then "exit 0x<code>" with the program's exit code, and
// ends with status 0; with status 4 when the system sends no such event (the program is
// then ended by TerminateProcess), 3 when it could not do its part.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HANDLE out = nullptr;

void say(const std::string& line) {
  DWORD written = 0;
  WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

int fail(const std::string& what) {
  say("stop_program: " + what + " failed, error " + std::to_string(GetLastError()) + "\n");
  return 3;
}

// This process stays to report how the program ended.
BOOL WINAPI stayAlive(DWORD) { return TRUE; }

// `arg` as the C runtime of the started program splits it back out of its command line.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring q = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    q.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    q += c;
  }
  q.append(backslashes * 2, L'\\');
  return q + L"\"";
}

void inherit(HANDLE h) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (argc < 5) {
    say("usage: stop_program ctrl-c|ctrl-break|terminate <go-file> <temp-folder> <program> [arguments...]\n");
    return 3;
  }
  const std::wstring how = argv[1];
  const std::wstring go = argv[2];
  DWORD event = 0;
  if (how == L"ctrl-c") {
    event = CTRL_C_EVENT;
  } else if (how == L"ctrl-break") {
    event = CTRL_BREAK_EVENT;
  } else if (how != L"terminate") {
    say("stop_program: unknown way to stop\n");
    return 3;
  }
  if (how != L"terminate") {
    // The events reach the processes of one console: make one when started without
    // (wine, started without a terminal, refuses AllocConsole until FreeConsole).
    DWORD ids[4];
    if (GetConsoleProcessList(ids, 4) == 0) {
      FreeConsole();
      if (!AllocConsole()) return fail("AllocConsole");
    }
    if (!SetConsoleCtrlHandler(stayAlive, TRUE)) return fail("SetConsoleCtrlHandler");
  }
  if (!SetEnvironmentVariableW(L"TMP", argv[3]) || !SetEnvironmentVariableW(L"TEMP", argv[3])) {
    return fail("SetEnvironmentVariable");
  }
  std::wstring command;
  for (int i = 4; i < argc; ++i) command += (i > 4 ? L" " : L"") + quoted(argv[i]);

  inherit(in);
  inherit(out);
  inherit(err);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  // Ctrl+Break goes to the program's own process group (wine sends it to no other); a
  // new group ignores Ctrl+C, which therefore goes to this console's group 0.
  const DWORD group = event == CTRL_BREAK_EVENT ? CREATE_NEW_PROCESS_GROUP : 0;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, group, nullptr, nullptr, &si, &pi)) {
    return fail("CreateProcess");
  }
  bool stopped = false;
  while (WaitForSingleObject(pi.hProcess, 1) == WAIT_TIMEOUT) {
    if (GetFileAttributesW(go.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    const bool sent = how == L"terminate" ? TerminateProcess(pi.hProcess, 1) != 0
                                          : GenerateConsoleCtrlEvent(event, group != 0 ? pi.dwProcessId : 0) != 0;
    if (!sent && how != L"terminate") {
      // wine sends no Ctrl+Break (8.0 refuses it with ERROR_INVALID_HANDLE).
      const DWORD code = GetLastError();
      TerminateProcess(pi.hProcess, 1);
      WaitForSingleObject(pi.hProcess, INFINITE);
      say("no such event here, error " + std::to_string(code) + "\n");
      return 4;
    }
    if (!sent) return fail("TerminateProcess");
    stopped = true;
    break;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(pi.hProcess, &code)) return fail("GetExitCodeProcess");
  char line[32];
  std::snprintf(line, sizeof line, "exit 0x%08lX\n", static_cast<unsigned long>(code));
  say(std::string(stopped ? "stopped\n" : "ended first\n") + line);
  return 0;
}
