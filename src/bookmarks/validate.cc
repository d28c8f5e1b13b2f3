/*
 * Walks an outline depth first and returns the first fault as an error, leaving the entries
 * unchanged. The list check hands each top-level entry to the node check, which recurses into the
 * children; both compare an entry's page with its predecessor's only after the entry itself has
 * passed.
 */
#include "bookmarks/validate.h"

#include <string>

#include "base/text.h"

namespace bookmarks {

namespace {

std::string num(int64_t v) { return base::DecimalText(v); }

}  // namespace

base::Result<void> validateBookmarkNode(const Entry& entry, int64_t pageCount) {
  if (base::TrimSpace(entry.Title).empty()) return base::Fail("invalid bookmark: empty title");
  if (entry.FirstPage < 1) {
    return base::Fail("invalid bookmark " + base::Quote(entry.Title) + ": page " +
                      num(entry.FirstPage) + " is less than 1");
  }
  if (pageCount > 0 && entry.FirstPage > pageCount) {
    return base::Fail("invalid bookmark " + base::Quote(entry.Title) + ": page " +
                      num(entry.FirstPage) + " exceeds page count " + num(pageCount));
  }
  // Starting at 0 lets the first child through, as its page has already been checked to be at
  // least 1. Order is tracked per parent and starts afresh at each level.
  int64_t previous = 0;
  for (const Entry& child : entry.Children) {
    if (auto r = validateBookmarkNode(child, pageCount); !r) return r;
    if (child.FirstPage < previous) {
      return base::Fail("invalid child bookmark order under " + base::Quote(entry.Title) + ": " +
                        base::Quote(child.Title) + " page " + num(child.FirstPage) +
                        " comes after page " + num(previous));
    }
    previous = child.FirstPage;
  }
  return {};
}

base::Result<void> ValidateBookmarksForPageCount(const std::vector<Entry>& entries,
                                                 int64_t pageCount) {
  // An empty list is an error only at the top; a node without children passes. buildBookmarks can
  // return an empty list, which fails here.
  if (entries.empty()) return base::Fail("no bookmarks to validate");
  int64_t previous = 0;
  for (const Entry& e : entries) {
    if (auto r = validateBookmarkNode(e, pageCount); !r) return r;
    if (e.FirstPage < previous) {
      return base::Fail("invalid bookmark order: " + base::Quote(e.Title) + " page " +
                        num(e.FirstPage) + " comes after page " + num(previous));
    }
    previous = e.FirstPage;
  }
  return {};
}

}  // namespace bookmarks
