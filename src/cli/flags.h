#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Command options. Each command parses its own arguments with a FlagSet named after it:
//   - options come first; parsing stops at the first argument that does not begin with
//     "-", at "-" alone (kept as a file argument) or after "--" (dropped);
//   - "-name" and "--name" are the same; text and number options take a value after "="
//     or as the next argument, even one beginning with "-";
//   - booleans are set by "-name" alone and take a value only after "=" (1 0 t f T F true
//     false TRUE FALSE True False);
//   - numbers are signed 64-bit, decimal or with a 0x, 0o, 0b or leading-0 prefix, with
//     single underscores allowed between digits;
//   - the last value of an option given twice counts;
//   - "-h", "-help" and their "--" forms ask for the usage listing, unless the command
//     defines such an option.

enum class FlagKind { kString, kInt, kBool };

/// One option: its name, kind, default and current value (only the field of its kind
/// is used).
struct Flag {
  std::string name;
  FlagKind kind = FlagKind::kString;
  std::string stringValue;
  std::string stringDefault;
  int64_t intValue = 0;
  int64_t intDefault = 0;
  bool boolValue = false;
  bool boolDefault = false;
};

enum class ParseStatus {
  kOk,    ///< all options read; the file arguments are in FlagSet::Args()
  kHelp,  ///< help was asked for; the process ends with status 0
  kError  ///< the options were rejected; the process ends with status 2
};

/// What Parse found and what it has to show.
struct ParseResult {
  ParseStatus status = ParseStatus::kOk;
  int exitStatus = 0;   ///< 0 for kOk and kHelp, 2 for kError
  std::string message;  ///< the error line without its line feed; empty unless kError
  std::string output;   ///< the text for standard error: the message line, then the usage listing
};

/// The options of one command. Values live in the set: the pointers handed out by String,
/// Int and Bool stay valid as long as the set and are filled in by Parse.
class FlagSet {
 public:
  explicit FlagSet(std::string name);
  FlagSet(const FlagSet&) = delete;
  FlagSet& operator=(const FlagSet&) = delete;

  /// Defines a text option (usage type "string"). Each name is defined once.
  std::string* String(std::string_view name, std::string defaultValue);
  /// Defines a number option (usage type "int").
  int64_t* Int(std::string_view name, int64_t defaultValue);
  /// Defines a boolean option.
  bool* Bool(std::string_view name, bool defaultValue);

  /// Reads the options at the front of `args`; see the rules above. Prints nothing.
  ParseResult Parse(const std::vector<std::string>& args);

  /// Parse; on help or error writes the result's text to standard error and ends the
  /// process with its status.
  void ParseOrExit(const std::vector<std::string>& args);

  /// Whether the option `name` was given on the command line (with any value).
  bool WasSet(std::string_view name) const;

  /// The file arguments: what follows the options.
  const std::vector<std::string>& Args() const { return args_; }

  /// "Usage of <name>:" and one line per option in name order, each "  -name", then
  /// " string" or " int" for text and number options, then " (default ...)" when the
  /// default is not empty, 0 or false; every line ends with a line feed.
  std::string Usage() const;

  const std::string& Name() const { return name_; }

 private:
  Flag& define(std::string_view name, FlagKind kind);

  std::string name_;
  std::map<std::string, Flag, std::less<>> flags_;  // map nodes never move
  std::set<std::string, std::less<>> set_;
  std::vector<std::string> args_;
};

}  // namespace cli
