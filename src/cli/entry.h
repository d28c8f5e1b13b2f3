#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"

namespace cli {

// Program entry: which of the four commands runs, the default command of the settings
// file, and what all commands share (the default settings path, exit statuses).

inline constexpr int kExitOK = 0;
inline constexpr int kExitFailure = 1;   ///< every failure the program reports itself
inline constexpr int kExitUsage = 2;     ///< a command's options were rejected

/// Runs the program on the process arguments (`argv[0]` is the program path) and returns
/// the exit status.
int Main(const std::vector<std::string>& argv);

/// Runs `body` (a whole run of the program) and returns its exit status; an exception that
/// leaves it, out of memory above all, ends in one error line and status 1 instead of
/// ending the process, after every file the run had in the making is removed on the way
/// out.
int Guarded(const std::function<int()>& body);

/// The canonical command name ("help", "version", "report", "split-ranges",
/// "split-formats", "join") for a first argument, or an empty text when it is no command
/// word. "--version" and "-v" ask for the version ("-version" is no command word, as
/// "-help" is none). The short forms
/// count only while no file or folder of that name exists in the current folder.
std::string resolveCommand(std::string_view arg);

/// Whether the file-system status of `path` can be read.
bool pathExists(const std::string& path);

/// Whether a non-empty argument begins with "-", or on Windows with "/" (elsewhere that
/// is an absolute path, not a switch).
bool hasAnyOption(const std::vector<std::string>& args);

/// Runs the command `cmd` (a canonical name) on `args` and returns the exit status.
int dispatchCommand(std::string_view cmd, const std::vector<std::string>& args);

/// Runs the settings' default command with its default options before `inputArgs`. With
/// `settingsPath` (the file `cfg` came from), first warns about an unknown default command
/// and has a rejected default option say that it comes from that file.
int dispatchDefaultCommand(const config::Config& cfg, const std::vector<std::string>& inputArgs,
                           const std::string& settingsPath = "");

/// "sheetprefs.json" in the folder of the running executable, or the bare name when the
/// executable's path is unknown.
std::string defaultConfigPath();

}  // namespace cli
