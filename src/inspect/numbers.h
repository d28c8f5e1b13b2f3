#pragma once

#include <string>

namespace inspect {

/// Millimetres per PDF point: the double nearest to 25.4 / 72. Computing 25.4 / 72 at run
/// time gives a double one unit in the last place smaller, so the constant is written out.
inline constexpr double kPointToMM = 0.3527777777777778;

/// A page's or format's two sides in millimetres, the longer one as H.
struct HW {
  double H = 0;
  double W = 0;
};

/// `v` rounded to one decimal, halves away from zero: v x 10 rounded, then divided by 10.
double round1(double v);

/// `v` rounded to two decimals, halves away from zero: v x 100 rounded, then divided by 100.
double round2(double v);

/// The pair ordered larger first: (h, w) when w <= h, otherwise (w, h).
HW normalizeHW(double h, double w);

/// Whether a page of hMM x wMM fits a sheet of maxH x maxW with `inAcc` mm to spare on each
/// side. One-sided: a page may be any amount smaller.
bool fitsWithin(double hMM, double wMM, double maxH, double maxW, double inAcc);

/// Whether two sizes in mm count as one: they differ by less than 0.05 (strictly).
bool sameSize(double a, double b);

/// "Yes" or "No", the form the records and reports carry.
std::string yesNo(bool v);

}  // namespace inspect
