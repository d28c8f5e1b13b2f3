#include "inspect/numbers.h"

#include <cmath>

namespace inspect {

// std::round rounds halves away from zero, the rule for sizes, prices and areas. The
// multiplication and the division stay separate steps: callers depend on the exact doubles
// this gives (a product formed first, then scaled here).
double round1(double v) { return std::round(v * 10) / 10; }

double round2(double v) { return std::round(v * 100) / 100; }

HW normalizeHW(double h, double w) {
  if (w <= h) return HW{h, w};
  return HW{w, h};
}

bool fitsWithin(double hMM, double wMM, double maxH, double maxW, double inAcc) {
  return hMM <= maxH + inAcc && wMM <= maxW + inAcc;
}

bool sameSize(double a, double b) { return std::fabs(a - b) < 0.05; }

std::string yesNo(bool v) { return v ? "Yes" : "No"; }

}  // namespace inspect
