#pragma once

#include <string>
#include <string_view>

namespace cli {

/// The program's help text, naming `configPath` as the settings file's place.
std::string helpText(std::string_view configPath);

/// Writes the help text for the default settings path to standard output.
void printHelp();

}  // namespace cli
