#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>

namespace base {

/// Told after each unit of work: `done` of `total` finished, `label` names the unit.
/// An empty function means nobody asked; every receiver tests before calling.
using ProgressFunc = std::function<void(int64_t done, int64_t total, std::string_view label)>;

/// Told how long a step named `label` took. Empty means nobody asked.
using TimingFunc = std::function<void(std::string_view label, std::chrono::nanoseconds elapsed)>;

}  // namespace base
