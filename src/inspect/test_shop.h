#pragma once

// Settings for the analysis tests.

#include <string>
#include <utility>

#include "config/config.h"

namespace inspect::testing {

inline config::Format format(std::string name, double h, double w, double cPrice,
                             double bwPrice, std::string roll = "") {
  config::Format f;
  f.Name = std::move(name);
  f.H = h;
  f.W = w;
  f.CPrice = cPrice;
  f.BWPrice = bwPrice;
  f.Roll = std::move(roll);
  return f;
}

/// The shop of the worked examples: tolerance 6 mm, 1.5 and 0.5 per square metre, A4 with
/// a fixed black-and-white price, A3 with both prices fixed.
inline config::Config shop(std::string useSizeBox = "Crop") {
  config::Config c;
  c.InAcc = 6;
  c.UseSizeBox = std::move(useSizeBox);
  c.CPriceBase = 1.5;
  c.BWPriceBase = 0.5;
  c.Formats = {format("A4", 297, 210, 0, 0.05), format("A3", 420, 297, 0.3, 0.1)};
  return c;
}

}  // namespace inspect::testing
