#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pdf::testing {

/// Each page of the PDF at `path`, in the program's page order, as one line: the values
/// that decide how it prints (its boxes, /Rotate and /UserUnit, inherited ones included,
/// references followed, numbers as numbers) and a digest of its content streams' data
/// (decoded where the library can). Two pages with equal lines print alike for every
/// purpose a shop has. Nothing when the file cannot be read; `error` then says why.
std::optional<std::vector<std::string>> PageDigests(const std::string& path,
                                                    std::string* error = nullptr);

}  // namespace pdf::testing
