// The default-options text of the settings, split into words as the program does before
// it parses them as options.

#include <algorithm>

#include "cli/command_line.h"
#include "fuzz_input.h"

int main(int argc, char** argv) {
  const std::string text = fuzz::ReadInput(argc, argv);
  auto words = cli::splitCommandLine(text);
  if (!words) {
    // Only a quote can be left open.
    fuzz::Check(text.find('"') != std::string::npos, "an error needs a quote in the text");
    return 0;
  }
  if (text.find('"') == std::string::npos) {
    // Without quotes nothing groups: words are the runs between spaces and tabs.
    for (const std::string& w : *words) {
      fuzz::Check(!w.empty() && w.find_first_of(" \t") == std::string::npos,
                  "an unquoted word is a non-empty run without spaces or tabs");
    }
  }
  return 0;
}
