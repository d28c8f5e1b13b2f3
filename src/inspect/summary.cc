#include "inspect/summary.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "inspect/formats.h"

namespace inspect {

std::size_t GroupKeyHash::operator()(const GroupKey& k) const {
  std::hash<std::string_view> h;
  std::size_t v = h(k.FormatName);
  v = v * 31 + h(k.Std);
  v = v * 31 + h(k.Roll);
  v = v * 31 + h(k.Color);
  return v;
}

namespace {

// std::string_view compares through char_traits<char>, which orders characters as unsigned
// char: bytes of UTF-8 letters (0x80 and up) sort after ASCII, whatever the sign of char.
bool textBefore(std::string_view a, std::string_view b) { return a < b; }

}  // namespace

HW summaryDims(const PageRecord& p, const config::Config* cfg) {
  if (p.Std == "Yes" && cfg != nullptr) {
    if (std::optional<config::Format> f = getFormatByName(cfg, p.FormatName)) {
      return HW{std::max(f->W, f->H), std::min(f->W, f->H)};
    }
  }
  return HW{p.HeightMM, p.WidthMM};
}

bool summaryBefore(const SummaryRecord& a, const SummaryRecord& b) {
  if (a.Std != b.Std) return a.Std == "Yes";
  double areaA = a.HeightMM * a.WidthMM;
  double areaB = b.HeightMM * b.WidthMM;
  if (areaA != areaB) return areaA < areaB;
  if (a.HeightMM != b.HeightMM) return a.HeightMM < b.HeightMM;
  if (a.WidthMM != b.WidthMM) return a.WidthMM < b.WidthMM;
  if (a.FormatName != b.FormatName) return textBefore(a.FormatName, b.FormatName);
  if (a.Roll != b.Roll) return textBefore(a.Roll, b.Roll);
  return a.Color == "Yes" && b.Color != "Yes";
}

Summary buildSummary(const std::vector<PageRecord>& pages, const config::Config* cfg) {
  // Groups keep the order they were opened in; the index map only finds them.
  std::vector<SummaryRecord> groups;
  std::unordered_map<GroupKey, std::size_t, GroupKeyHash> index;
  for (const PageRecord& p : pages) {
    auto [it, inserted] = index.try_emplace(GroupKeyOf(p), groups.size());
    if (inserted) {
      HW dims = summaryDims(p, cfg);
      SummaryRecord r;
      r.FormatName = p.FormatName;
      r.WidthMM = dims.W;
      r.HeightMM = dims.H;
      r.Std = p.Std;
      r.Roll = p.Roll;
      r.Color = p.Color;
      groups.push_back(std::move(r));
    }
    SummaryRecord& g = groups[it->second];
    ++g.PageCount;
    g.ColorCost += p.ColorCost;
    g.BWCost += p.BWCost;
    g.TotalAreaM2 += (p.WidthMM * p.HeightMM) / 1000000;
    g.PrintCost += p.PrintCost;
  }
  // The price as printed is summed to the cent (money the shop charges, without the noise
  // of binary sums: 29.7, not 29.700000000000003); the colour and black-and-white sums
  // stay plain sums.
  for (SummaryRecord& g : groups) {
    g.TotalAreaM2 = round2(g.TotalAreaM2);
    g.PrintCost = round2(g.PrintCost);
  }
  std::sort(groups.begin(), groups.end(), summaryBefore);

  Summary s;
  s.TotalPages = static_cast<int64_t>(pages.size());
  s.Items = std::move(groups);
  for (const PageRecord& p : pages) {
    if (!p.Color.empty()) s.ColorDetected = true;
    s.TotalPrintCost += p.PrintCost;
  }
  s.TotalPrintCost = round2(s.TotalPrintCost);
  return s;
}

}  // namespace inspect
