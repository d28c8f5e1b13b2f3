#pragma once

#include <optional>
#include <string>

namespace base {

/// The path of the running executable, or nothing when the system cannot tell.
std::optional<std::string> ExecutablePath();

}  // namespace base
