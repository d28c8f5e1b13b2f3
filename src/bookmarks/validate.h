#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "bookmarks/tree.h"

namespace bookmarks {

/// Checks an outline for a document of `pageCount` pages before it is written: every entry
/// (validateBookmarkNode), then that top-level first pages never go backwards (equal ones
/// may follow each other). The first fault found depth first is the error:
/// "no bookmarks to validate" for an empty list,
/// "invalid bookmark order: %q page %d comes after page %d", or validateBookmarkNode's.
base::Result<void> ValidateBookmarksForPageCount(const std::vector<Entry>& entries,
                                                 int64_t pageCount);

/// Checks one entry and, recursively, its children against `pageCount` (0 or less: no upper
/// limit). Children are not compared with their parent's page. Errors:
/// "invalid bookmark: empty title" (nothing but white space),
/// "invalid bookmark %q: page %d is less than 1",
/// "invalid bookmark %q: page %d exceeds page count %d",
/// "invalid child bookmark order under %q: %q page %d comes after page %d".
base::Result<void> validateBookmarkNode(const Entry& entry, int64_t pageCount);

}  // namespace bookmarks
