#pragma once

#include <expected>
#include <string>
#include <utility>

#include "base/error.h"

namespace base {

/// The value of a step that can fail, or the error that stopped it.
/// Callers check and return: `if (!r) return std::unexpected(Wrap("context", r.error()));`
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result(const std::expected<T, Error>& e) : std::expected<T, Error>(e) {}
  Result(std::expected<T, Error>&& e) : std::expected<T, Error>(std::move(e)) {}
};

/// Shorthand for returning a new error from a function that returns a Result.
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(MakeError(std::move(message)));
}

/// Shorthand for returning `cause` with context in front.
inline std::unexpected<Error> Fail(std::string_view context, Error cause) {
  return std::unexpected<Error>(Wrap(context, std::move(cause)));
}

}  // namespace base
