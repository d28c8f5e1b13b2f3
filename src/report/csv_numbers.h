#pragma once

#include <cstdint>
#include <string>

namespace report {

// Number texts of the CSV reports. All are locale-free and exact: a real is rounded from
// its exact double value, an exact half going to the even neighbour. A NaN or infinite
// real is written "NaN", "+Inf" or "-Inf".

/// Decimal text of `v` ("%d"): no leading zeros, no grouping, "-" for negatives.
std::string itoa(std::int64_t v);

/// `v` rounded to a whole number ("%.0f"): 2.5 gives "2", 3.5 "4", -0.4 "-0".
std::string fi(double v);

/// `v` with two decimals and a decimal comma ("%.2f", then "." becomes ","): 0.125 gives
/// "0,12", 0.375 "0,38", 12.5 "12,50". Used only for areas.
std::string f2CSV(double v);

}  // namespace report
