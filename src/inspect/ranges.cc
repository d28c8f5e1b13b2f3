#include "inspect/ranges.h"

#include "inspect/numbers.h"

namespace inspect {

namespace {

RangeRecord openRange(const PageRecord& p) {
  return RangeRecord{
      .MergedPageStart = p.MergedPage,
      .MergedPageEnd = p.MergedPage,
      .PageCount = 1,
      .FormatName = p.FormatName,
      .WidthMM = p.WidthMM,
      .HeightMM = p.HeightMM,
      .Std = p.Std,
      .ColorCost = p.ColorCost,
      .BWCost = p.BWCost,
      .Roll = p.Roll,
      .Color = p.Color,
      .PrintCost = p.PrintCost,
  };
}

// Compared with the run's first page, not the previous one, so a slow drift of sizes
// cannot stretch a run.
bool joins(const RangeRecord& r, const PageRecord& p) {
  return p.FormatName == r.FormatName && sameSize(p.WidthMM, r.WidthMM) &&
         sameSize(p.HeightMM, r.HeightMM) && p.Std == r.Std && p.Roll == r.Roll &&
         p.Color == r.Color;
}

}  // namespace

std::vector<RangeRecord> buildRanges(const std::vector<PageRecord>& pages) {
  std::vector<RangeRecord> out;
  if (pages.empty()) return out;
  RangeRecord current = openRange(pages.front());
  for (std::size_t i = 1; i < pages.size(); ++i) {
    const PageRecord& p = pages[i];
    if (joins(current, p)) {
      current.MergedPageEnd = p.MergedPage;
      ++current.PageCount;
      current.ColorCost += p.ColorCost;
      current.BWCost += p.BWCost;
      current.PrintCost += p.PrintCost;
    } else {
      current.PrintCost = round2(current.PrintCost);
      out.push_back(std::move(current));
      current = openRange(p);
    }
  }
  // The colour and black-and-white sums stay plain sums, as the reports have always shown
  // them; the price as printed is money the shop charges, summed to the cent.
  current.PrintCost = round2(current.PrintCost);
  out.push_back(std::move(current));
  return out;
}

}  // namespace inspect
