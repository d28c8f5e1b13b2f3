#include "report/csv_numbers.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace report {
namespace {

// std::to_chars with a precision rounds the exact binary value, ties to even, as "%.*f"
// does in the C locale.
std::string fixed(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[400];  // the largest double has 309 digits before the point
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "NaN";  // cannot happen with this buffer
  return std::string(buf, end);
}

}  // namespace

std::string itoa(std::int64_t v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 24 bytes hold every 64-bit value
  return std::string(buf, end);
}

std::string fi(double v) { return fixed(v, 0); }

std::string f2CSV(double v) {
  std::string text = fixed(v, 2);
  for (char& c : text) {
    if (c == '.') c = ',';
  }
  return text;
}

}  // namespace report
