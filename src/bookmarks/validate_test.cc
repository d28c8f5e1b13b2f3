/*
 * Pins the exact wording of the validation errors and which fault is reported when an outline has
 * several. One table drives the check of whole lists, and a shorter test calls the node check
 * directly to show what it leaves to the list check.
 */
#include "bookmarks/validate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bookmarks {
namespace validate_test {
namespace {

// The title and page are stored unchecked, so the tests can build entries that break the rules.
Entry entry(std::string title, int64_t page, std::vector<Entry> children = {}) {
  Entry e;
  e.Title = std::move(title);
  e.FirstPage = page;
  e.Children = std::move(children);
  return e;
}

TEST(ValidateBookmarksTest, MessagesOfEveryFault) {
  struct Case {
    std::string name;
    std::vector<Entry> entries;
    int64_t pageCount;
    std::string want;  // empty: valid
  };
  // Where a case holds two faults, the expected text shows which wins. With children on pages 5, 3
  // and 1, the second having no title, the empty title is reported before the step back from 5 to
  // 3. The limit is inclusive: page 20 of 20 passes and page 21 fails.
  const std::vector<Case> cases = {
      {"empty list", {}, 10, "no bookmarks to validate"},
      {"blank title", {entry(" \t\n", 1)}, 10, "invalid bookmark: empty title"},
      {"page below 1", {entry("A4", 0)}, 10, "invalid bookmark \"A4\": page 0 is less than 1"},
      {"negative page", {entry("A4", -7)}, 0, "invalid bookmark \"A4\": page -7 is less than 1"},
      {"page beyond the count", {entry("A4", 21)}, 20,
       "invalid bookmark \"A4\": page 21 exceeds page count 20"},
      {"last page is fine", {entry("A4", 20)}, 20, ""},
      {"count 0 or less sets no upper limit", {entry("A4", 99999)}, 0, ""},
      {"negative count sets no upper limit", {entry("A4", 99999)}, -1, ""},
      {"top-level order going back", {entry("A4", 5), entry("A3", 3)}, 10,
       "invalid bookmark order: \"A3\" page 3 comes after page 5"},
      {"equal first pages may follow each other", {entry("A4", 3), entry("A3", 3)}, 10, ""},
      {"a child before its parent's page is fine", {entry("P", 4, {entry("c", 2)})}, 10, ""},
      {"children going back",
       {entry("P", 1, {entry("c1", 5), entry("c2", 3)})}, 10,
       "invalid child bookmark order under \"P\": \"c2\" page 3 comes after page 5"},
      {"a child beyond the count", {entry("P", 1, {entry("c1", 11)})}, 10,
       "invalid bookmark \"c1\": page 11 exceeds page count 10"},
      {"a child's own fault comes before its siblings' order",
       {entry("P", 1, {entry("c1", 5), entry("", 3), entry("c3", 1)})}, 10,
       "invalid bookmark: empty title"},
      {"an entry's own fault comes before the top-level order",
       {entry("A4", 5), entry("A3", 3, {entry("c", 0)})}, 10,
       "invalid bookmark \"c\": page 0 is less than 1"},
      {"grandchildren are checked",
       {entry("P", 1, {entry("c", 2, {entry("g1", 4), entry("g2", 3)})})}, 10,
       "invalid child bookmark order under \"c\": \"g2\" page 3 comes after page 4"},
      {"titles are quoted with escapes, Cyrillic as it is",
       {entry("Формат \"A4\"\\\n\t", 0)}, 10,
       "invalid bookmark \"Формат \\\"A4\\\"\\\\\\n\\t\": page 0 is less than 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<void> r = ValidateBookmarksForPageCount(c.entries, c.pageCount);
    // An empty expected text means success. The message is streamed only when the expectation
    // fails, that is, when an error exists to be read.
    if (c.want.empty()) {
      EXPECT_TRUE(r.has_value()) << r.error().message;
    } else {
      // Stops the test before error() is read from a result that holds none.
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message, c.want);
    }
  }
}

TEST(ValidateBookmarksTest, OneNodeIsNotComparedWithItsSiblings) {
  // A lone node has no predecessor to be compared with, so page 3 of 5 is enough to pass.
  EXPECT_TRUE(validateBookmarkNode(entry("x", 3), 5).has_value());
  // The first child shares its parent's page 9 and passes; the second steps back to 8 and is
  // reported. The count of 0 rules out an upper-limit error.
  base::Result<void> r = validateBookmarkNode(entry("P", 9, {entry("c", 9), entry("d", 8)}), 0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "invalid child bookmark order under \"P\": \"d\" page 8 comes after page 9");
}

}  // namespace
}  // namespace validate_test
}  // namespace bookmarks
