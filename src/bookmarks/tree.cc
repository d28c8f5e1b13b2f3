/*
 * Turns an analysis result into a two-level outline and, separately, cleans an outline against a
 * page count. buildBookmarks collects ranges into groups, sorts the ranges inside each group and
 * then the groups, and creates entries only after both sorts, so the outline comes out in page
 * order. Both paths run their titles through the same white-space cleaner. The cleaning path is a
 * pair of functions that call each other, one for a list and one for a node; they take entries by
 * value and return what survives.
 */
#include "bookmarks/tree.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "base/text.h"
#include "inspect/formats.h"
#include "inspect/summary.h"

namespace bookmarks {

namespace {

/// The ranges of one format group and what orders the group among the others.
struct fmtGroup {
  std::string FormatName;
  std::string Std;
  std::string Roll;
  std::string Color;  ///< "Yes", "No", or empty without colour detection
  double WidthMM = 0;
  double HeightMM = 0;
  std::vector<inspect::RangeRecord> Ranges;
  int64_t FirstPage = 0;  ///< smallest positive MergedPageStart, 0 when none
  int64_t PageCount = 0;
};

bool groupBefore(const fmtGroup& a, const fmtGroup& b) {
  if (a.FirstPage != b.FirstPage) return a.FirstPage < b.FirstPage;
  if (a.Std != b.Std) return a.Std == "No";
  const double areaA = a.WidthMM * a.HeightMM;
  const double areaB = b.WidthMM * b.HeightMM;
  if (areaA != areaB) return areaA < areaB;
  // std::string compares as unsigned bytes.
  if (a.FormatName != b.FormatName) return a.FormatName < b.FormatName;
  if (a.Roll != b.Roll) return a.Roll < b.Roll;
  return a.Color == "Yes" && b.Color != "Yes";
}

}  // namespace

inspect::HW bookmarkDims(const inspect::RangeRecord& r, const config::Config* cfg) {
  // The flag is compared exactly here, while bookmarkColor ignores case: a range flagged "yes" is
  // drawn blue but ordered by its measured sides.
  if (r.Std == "Yes" && cfg != nullptr) {
    if (std::optional<config::Format> f = inspect::getFormatByName(cfg, r.FormatName)) {
      return inspect::normalizeHW(f->H, f->W);
    }
  }
  return inspect::HW{r.HeightMM, r.WidthMM};
}

Rgb bookmarkColor(std::string_view std) {
  if (base::EqualFold(std, "Yes")) return Rgb{0, 0, 1};
  return Rgb{1, 0, 0};
}

std::string sanitizeBookmarkTitle(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  bool pendingSpace = false;
  while (!title.empty()) {
    const base::DecodedRune d = base::DecodeRune(title);
    // White space is only remembered, and written when a further character follows. Leading runs
    // find `out` empty and trailing runs are never written, so "  A4  1 " becomes "A4 1".
    if (d.valid && base::IsWhiteSpace(d.rune)) {
      pendingSpace = !out.empty();
    } else {
      if (pendingSpace) out += ' ';
      pendingSpace = false;
      out.append(title.substr(0, d.size));
    }
    title.remove_prefix(d.size);
  }
  return out;
}

std::string safeFormatName(std::string_view name) {
  std::string s = sanitizeBookmarkTitle(name);
  if (s.empty()) return "Unknown";
  return s;
}

std::vector<Entry> buildBookmarks(const inspect::Result* result, const config::Config* cfg) {
  if (result == nullptr || result->Ranges.empty()) return {};

  std::vector<fmtGroup> groups;
  // Maps a key to a position in `groups`, not to a pointer, because push_back may move the groups
  // in memory.
  std::unordered_map<inspect::GroupKey, std::size_t, inspect::GroupKeyHash> index;
  for (const inspect::RangeRecord& r : result->Ranges) {
    // groups.size() is the position the new group will take, so a fresh key must be followed by
    // exactly one push_back.
    auto [it, inserted] = index.try_emplace(inspect::GroupKeyOf(r), groups.size());
    if (inserted) {
      // The first range met fixes the sides for the whole group; later ranges add only pages.
      const inspect::HW dims = bookmarkDims(r, cfg);
      fmtGroup g;
      g.FormatName = r.FormatName;
      g.Std = r.Std;
      g.Roll = r.Roll;
      g.Color = r.Color;
      g.WidthMM = dims.W;
      g.HeightMM = dims.H;
      g.FirstPage = r.MergedPageStart;
      groups.push_back(std::move(g));
    }
    fmtGroup& g = groups[it->second];
    g.Ranges.push_back(r);
    g.PageCount += r.PageCount;
    // 0 stands for no page yet, so the first positive start replaces it. Starts of 7 and then 1
    // leave the group at 1.
    if (r.MergedPageStart > 0 && (g.FirstPage == 0 || g.FirstPage > r.MergedPageStart)) {
      g.FirstPage = r.MergedPageStart;
    }
  }
  for (fmtGroup& g : groups) {
    std::sort(g.Ranges.begin(), g.Ranges.end(),
              [](const inspect::RangeRecord& a, const inspect::RangeRecord& b) {
                return a.MergedPageStart < b.MergedPageStart;
              });
  }
  // No two groups tie on every rule (they would share their key), so neither the map's
  // order nor the sort's stability shows in the result.
  std::sort(groups.begin(), groups.end(), groupBefore);

  std::vector<Entry> entries;
  for (const fmtGroup& g : groups) {
    if (g.Ranges.empty() || g.FirstPage <= 0) continue;
    Entry top;
    for (const inspect::RangeRecord& r : g.Ranges) {
      // The range gets no child, but its pages were already added to the group's count above.
      if (r.MergedPageStart <= 0 || r.MergedPageEnd < r.MergedPageStart) continue;
      Entry child;
      // Four is a minimum width, not a limit: pages 9998 to 10001 give "9998-10001".
      child.Title = sanitizeBookmarkTitle(safeFormatName(r.FormatName) + " " +
                                          base::DecimalText(r.MergedPageStart, 4) + "-" +
                                          base::DecimalText(r.MergedPageEnd, 4));
      child.FirstPage = r.MergedPageStart;
      top.Children.push_back(std::move(child));
    }
    std::string name = safeFormatName(g.FormatName);
    // The marks go on the group's title only. A "No" group named x with colour "Yes" and 3 pages
    // reads "!!! x colour (3 pg.)", while its children start with plain "x".
    if (base::EqualFold(g.Std, "No")) name = "!!! " + name;
    // With colour detection a format's colour and black-and-white pages are two groups.
    if (g.Color == "Yes") name += " colour";
    if (g.Color == "No") name += " b&w";
    top.Title = sanitizeBookmarkTitle(name + " (" + base::DecimalText(g.PageCount) + " pg.)");
    top.FirstPage = g.FirstPage;
    top.Color = bookmarkColor(g.Std);
    entries.push_back(std::move(top));
  }
  return entries;
}

std::optional<Entry> sanitizeBookmarkNode(Entry entry, int64_t pageLimit) {
  entry.Title = sanitizeBookmarkTitle(entry.Title);
  if (entry.Title.empty()) entry.Title = "Bookmark";
  // Raising the page comes before the limit check, so page 0 in a one-page document becomes 1 and
  // is kept.
  if (entry.FirstPage < 1) entry.FirstPage = 1;
  if (pageLimit > 0 && entry.FirstPage > pageLimit) return std::nullopt;
  entry.Children = sanitizeBookmarks(std::move(entry.Children), pageLimit);
  return entry;
}

std::vector<Entry> sanitizeBookmarks(std::vector<Entry> entries, int64_t pageLimit) {
  // Survivors keep their relative order and are not sorted by page.
  std::vector<Entry> kept;
  kept.reserve(entries.size());
  for (Entry& e : entries) {
    if (std::optional<Entry> clean = sanitizeBookmarkNode(std::move(e), pageLimit)) {
      kept.push_back(std::move(*clean));
    }
  }
  return kept;
}

}  // namespace bookmarks
