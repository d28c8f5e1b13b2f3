/*
 * Builds the entry tree from an analysis, cleans it, checks it against a page count, turns it into
 * outline items and has the pdf code write them along with the pages. The overload for a path
 * wraps that path in a MergedInput and calls the other, which picks the writer by whether a merge
 * in memory is there. Callbacks run last, after the write succeeded.
 */
#include "bookmarks/attach.h"

#include <cstdint>
#include <vector>

#include "base/path.h"
#include "bookmarks/tree.h"
#include "bookmarks/validate.h"
#include "pdf/documents.h"
#include "pdf/outline.h"

namespace bookmarks {

namespace {

// Copies the whole subtree by recursion, children in order. Without a Color the item keeps its
// default Red, Green and Blue, and Colored is false.
pdf::OutlineItem toOutlineItem(const Entry& e) {
  pdf::OutlineItem item;
  item.Title = e.Title;
  item.Page = e.FirstPage;
  item.Bold = e.Bold;
  item.Italic = e.Italic;
  item.Colored = e.Color.has_value();
  if (e.Color) {
    item.Red = e.Color->R;
    item.Green = e.Color->G;
    item.Blue = e.Color->B;
  }
  item.Children.reserve(e.Children.size());
  for (const Entry& c : e.Children) item.Children.push_back(toOutlineItem(c));
  return item;
}

}  // namespace

base::Result<void> AddBookmarksFromResult(
    MergedInput& input, const std::string& output, const inspect::Result* result,
    const config::Config* cfg, const base::ProgressFunc& progress,
    const base::TimingFunc& timing,
    std::optional<std::chrono::steady_clock::time_point> joinStart) {
  const auto start = std::chrono::steady_clock::now();
  if (result == nullptr) return base::Fail("nil analysis result");

  pdf::MergedDocument* merged = input.merged();
  auto pageCount = static_cast<int64_t>(result->Pages.size());
  // Ranges may exist without page records, so the count then comes from the pages to be written.
  // The merge is asked first because input.path() is empty for it.
  if (pageCount == 0) {
    if (merged != nullptr) {
      pageCount = pdf::PageCount(*merged);
    } else {
      auto counted = pdf::PageCountOfFile(input.path());
      if (!counted) return base::Fail("page count for bookmark validation", counted.error());
      pageCount = *counted;
    }
  }

  std::vector<Entry> entries = sanitizeBookmarks(buildBookmarks(result, cfg), pageCount);
  if (entries.empty()) return base::Fail("no valid bookmarks to add");
  if (auto valid = ValidateBookmarksForPageCount(entries, pageCount); !valid) return valid;

  std::vector<pdf::OutlineItem> items;
  items.reserve(entries.size());
  for (const Entry& e : entries) items.push_back(toOutlineItem(e));
  auto added = merged != nullptr ? pdf::WriteMergedWithOutline(*merged, output, items)
                                 : pdf::AddOutline(input.path(), output, items);
  if (!added) return base::Fail("add bookmarks", added.error());

  const std::string label(base::Label(output.empty() ? input.path() : output));
  if (progress) progress(1, 1, label);
  if (timing) {
    // The clock is read after `progress` returned, so time spent in that callback counts in both
    // durations.
    timing(label, std::chrono::steady_clock::now() - start);
    if (joinStart) timing("bookmark total", std::chrono::steady_clock::now() - *joinStart);
  }
  return {};
}

base::Result<void> AddBookmarksFromResult(
    const std::string& input, const std::string& output, const inspect::Result* result,
    const config::Config* cfg, const base::ProgressFunc& progress,
    const base::TimingFunc& timing,
    std::optional<std::chrono::steady_clock::time_point> joinStart) {
  MergedInput single = MergedInput::Existing(input);
  return AddBookmarksFromResult(single, output, result, cfg, progress, timing, joinStart);
}

}  // namespace bookmarks
