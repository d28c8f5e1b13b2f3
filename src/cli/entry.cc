/*
 * Turns the program's arguments into a command and runs it, returning the exit status. Main lets
 * the first argument choose the command. If it names none and no argument looks like an option,
 * all of them are taken as input for the default command from the settings, whose options are put
 * in front. Guarded wraps a body so that an exception becomes an error line and a failure status.
 */
#include "cli/entry.h"

#include <exception>
#include <new>

#include "base/fs.h"
#include "base/path.h"
#include "base/process.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/help.h"
#include "cli/version.h"
#include "config/warnings.h"
#include "pdf/library_error.h"

namespace cli {

// The settings are looked for beside the executable, not in the current folder. If the
// executable's path cannot be found, the bare name is used, which is relative to the current
// folder.
std::string defaultConfigPath() {
  static constexpr const char* kName = "sheetprefs.json";
  auto exe = base::ExecutablePath();
  if (!exe) return kName;
  return base::Join(base::Dir(*exe), kName);
}

bool pathExists(const std::string& path) { return base::Stat(path).has_value(); }

// An empty result means that `arg` names no command. Full names are matched without looking at the
// disk; only the short forms give way to an existing file.
std::string resolveCommand(std::string_view arg) {
  if (arg == "help" || arg == "-h" || arg == "--help") return "help";
  if (arg == "--version" || arg == "-v") return "version";
  if (arg == "check-settings") return "check-settings";
  if (arg == "report" || arg == "split-ranges" || arg == "split-formats" || arg == "join") {
    return std::string(arg);
  }
  struct ShortForm {
    std::string_view word;
    std::string_view command;
  };
  static constexpr ShortForm kShortForms[] = {
      {"r", "report"}, {"sr", "split-ranges"}, {"sf", "split-formats"}, {"j", "join"}};
  for (const auto& s : kShortForms) {
    // A file of that name wins: "sheetsort r a.pdf" then analyses the file "r" too.
    if (arg == s.word && !pathExists(std::string(arg))) return std::string(s.command);
  }
  return "";
}

bool hasAnyOption(const std::vector<std::string>& args) {
  for (const auto& a : args) {
    if (a.empty()) continue;
    if (a[0] == '-') return true;
#ifdef _WIN32
    // "/?" and "/x" are switches on Windows. Elsewhere a leading "/" is an absolute path,
    // as a file manager hands over a dropped file.
    if (a[0] == '/') return true;
#endif
  }
  return false;
}

int dispatchCommand(std::string_view cmd, const std::vector<std::string>& args) {
  if (cmd == "help") {
    printHelp();
    return kExitOK;
  }
  if (cmd == "version") {
    WriteStdout(versionLine());
    return kExitOK;
  }
  if (cmd == "check-settings") return runCheckSettings(args);
  if (cmd == "report") return runReport(args);
  if (cmd == "split-ranges") return runSplitRanges(args);
  if (cmd == "split-formats") return runSplitFormats(args);
  // Whatever name is left runs join; "join" is the only one resolveCommand returns that is not
  // tested above.
  return runJoin(args);
}

int dispatchDefaultCommand(const config::Config& cfg, const std::vector<std::string>& inputArgs,
                           const std::string& settingsPath) {
  auto words = splitCommandLine(cfg.DefaultOptions);
  if (!words) {
    WriteStderr("error: parse defaultOptions: " + words.error().message + "\n");
    return kExitFailure;
  }
  if (!settingsPath.empty()) {
    for (const config::Warning& w : config::FileWarnings(settingsPath)) {
      // Only the warnings that loadSettings skips are printed here.
      if (w.aboutDefaultCall) WriteStderr(settingsWarningLine(settingsPath, w.text));
    }
    // Has to come before the dispatch, as the command's option parser reads it when it rejects an
    // option.
    setOptionsFrom(settingsPath);
  }
  std::vector<std::string> args = std::move(*words);
  // Options must precede file names: with defaultOptions "-t -p" and the input a.pdf, the command
  // receives -t, -p, a.pdf.
  args.insert(args.end(), inputArgs.begin(), inputArgs.end());
  return dispatchCommand(cfg.DefaultCommand, args);
}

int Main(const std::vector<std::string>& argv) {
  pdf::KeepLibraryLinesOffTheTerminal();
  if (argv.size() <= 1) {
    printHelp();
    return kExitOK;
  }
  std::vector<std::string> rest(argv.begin() + 1, argv.end());
  std::string cmd = resolveCommand(rest[0]);
  if (!cmd.empty()) {
    return dispatchCommand(cmd, std::vector<std::string>(rest.begin() + 1, rest.end()));
  }
  // An option without a command is refused rather than passed to the default command: "a.pdf -t"
  // prints "unknown command: a.pdf" and the help.
  if (hasAnyOption(rest)) {
    WriteStderr("unknown command: " + rest[0] + "\n\n");
    printHelp();
    return kExitFailure;
  }
  auto cfg = config::Load(defaultConfigPath());
  if (!cfg) {
    WriteStderr("error: " + cfg.error().message + "\n");
    return kExitFailure;
  }
  return dispatchDefaultCommand(*cfg, rest, defaultConfigPath());
}

int Guarded(const std::function<int()>& body) {
  // bad_alloc derives from std::exception, so its handler has to come first. Each handler falls
  // through to the failure status at the end.
  try {
    return body();
  } catch (const std::bad_alloc&) {
    // Fixed text: making a message may need the memory that ran out.
    WriteStderr("error: out of memory\n");
  } catch (const std::exception& e) {
    // Joining the message allocates memory and may throw in turn; the inner handler then falls
    // back to fixed text.
    try {
      WriteStderr("error: unexpected failure: " + std::string(e.what()) + "\n");
    } catch (...) {
      WriteStderr("error: unexpected failure\n");
    }
  } catch (...) {
    WriteStderr("error: unexpected failure\n");
  }
  return kExitFailure;
}

}  // namespace cli
