#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "inspect/numbers.h"
#include "inspect/records.h"

namespace bookmarks {

// The outline of a joined file, built from the analysis of its inputs: one top-level entry
// per format group (FormatName, Std, Roll: inspect::GroupKey), blue for a settings format,
// red with "!!! " in front for a size that matched none, and under it one entry per run of
// pages of that group. The tree is plain data; the pdf module writes it (attach.h).

/// Outline colours as 24-bit RGB numbers.
inline constexpr uint32_t BookmarkColorStd = 0x0000FF;     ///< blue: a settings format
inline constexpr uint32_t BookmarkColorCustom = 0xFF0000;  ///< red: a size of no format

/// An outline colour, each channel 0..1.
struct Rgb {
  float R = 0;
  float G = 0;
  float B = 0;
  bool operator==(const Rgb&) const = default;
};

/// One outline entry; the same record at every level. Children are owned by their parent,
/// so an entry keeps no link back to it.
struct Entry {
  std::string Title;          ///< UTF-8
  int64_t FirstPage = 0;      ///< 1-based page of the joined file the entry leads to
  int64_t LastPage = 0;       ///< not used by this program; always 0
  bool Bold = false;
  bool Italic = false;
  std::optional<Rgb> Color;  ///< set on top-level entries, absent on children
  std::vector<Entry> Children;
};

/// The outline of a joined file from the analysis of its inputs (merged page numbers).
/// Groups are ordered by first page, then non-standard before standard, then smaller area
/// (bookmarkDims), then FormatName (Roll for equal names) in byte order. A group's title
/// is "<name> (<pages> pg.)", "!!! " in front for Std "No"; its children, one per range by
/// first page, are "<name> <start>-<end>" with at least four digits each. Ranges that do
/// not start on a page 1 or later, or end before they start, get no child; a group with no
/// such page gets no entry. Empty for a null or rangeless result. `cfg` may be null.
std::vector<Entry> buildBookmarks(const inspect::Result* result, const config::Config* cfg);

/// The sides of a range for the group order, H the longer: for a standard range the first
/// settings format of that name (trimmed, case folded), else the range's own measured sides.
inspect::HW bookmarkDims(const inspect::RangeRecord& r, const config::Config* cfg);

/// Blue for a standard flag equal to "Yes" ignoring case, red for anything else.
Rgb bookmarkColor(std::string_view std);

/// sanitizeBookmarkTitle(name), or "Unknown" when that leaves nothing.
std::string safeFormatName(std::string_view name);

/// `title` with every run of Unicode white space (tabs and line breaks included) made one
/// space and none at either end. Bytes that are not UTF-8 stay as they are.
std::string sanitizeBookmarkTitle(std::string_view title);

/// The entries that survive sanitizeBookmarkNode against `pageLimit`, in order.
std::vector<Entry> sanitizeBookmarks(std::vector<Entry> entries, int64_t pageLimit);

/// `entry` cleaned for a document of `pageLimit` pages (0 or less: no limit): the title
/// sanitised ("Bookmark" when nothing is left), a first page below 1 moved to 1, children
/// cleaned likewise. None when its first page lies beyond the limit: the entry is dropped
/// with its children. Last page, flags and colour stay.
std::optional<Entry> sanitizeBookmarkNode(Entry entry, int64_t pageLimit);

}  // namespace bookmarks
