#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/config.h"
#include "inspect/numbers.h"
#include "inspect/records.h"
#include "pdf/page_boxes.h"
#include "pdf/page_color.h"

namespace inspect {

/// The box a page is measured on, by cfg->UseSizeBox (trimmed, lower-cased; "crop" when
/// `cfg` is null or the word is empty): "media" the media box; "trim", "bleed" and "art"
/// that box, else the crop box, else the media box; "crop" and any other word the crop box,
/// else the media box. Decided page by page. None when the chain ends without a box.
std::optional<pdf::Rect> selectBoundaryBox(const config::Config* cfg,
                                           const pdf::PageBoundaries& pb);

/// The printed size of `box` in mm, H the longer side, each side rounded with round1.
/// The box is first clipped to `media` when given (a box reaching beyond the media box
/// prints only where they overlap; a box wholly outside gives 0 x 0); a box inside the
/// media box keeps its sides exactly. Each side in points is multiplied by `userUnit`
/// (the page's /UserUnit; a value that is not a positive number counts as 1), then by
/// kPointToMM. The page's /Rotate does not matter: sides are ordered by length.
HW measureBox(const pdf::Rect& box, const std::optional<pdf::Rect>& media, double userUnit);

/// The colours of one file's pages, left to be judged after its measuring: the file stays
/// open and its page tree read, so judging does not read it again. Holds an open file and
/// what the page-tree walk noted (about what measuring alone takes).
struct PendingColors {
  pdf::InputFile input;
  std::optional<pdf::PageColorReader> reader;  ///< reads `input`, so it is let go first
};

/// The page records of the PDF at `inFile`, in page order, with MergedPage 0, measured on
/// the box selectBoundaryBox picks, matched and priced with `cfg` (may be null). An empty
/// list means the file has no pages. Errors: "open pdf %q: %w" (cannot be opened),
/// "boxes %q: %w" (the page boxes cannot be read), "page %d: selected page box is nil".
/// With cfg->DetectColor each record also carries Color and PrintCost (pdf/page_color.h;
/// error "colors %q: %w"); a page whose drawing cannot be read counts as colour and gets
/// a warning line naming the file and the page, appended to `warnings` when given, else
/// written to standard error. With cfg->DetectColor and `later` given, the colours are
/// not judged yet: Color and PrintCost stay empty and `later` is what JudgePendingColors
/// needs to judge them.
base::Result<std::vector<PageRecord>> CollectPageRecordsFile(const std::string& inFile,
                                                             const config::Config* cfg,
                                                             std::vector<std::string>* warnings = nullptr,
                                                             PendingColors* later = nullptr);

/// Sets Color and PrintCost of `records` (of `inFile`, collected with `later`) as
/// AddPageColors does, from the file `later` kept open. Errors: "colors %q: %w".
base::Result<void> JudgePendingColors(std::vector<PageRecord>& records, const std::string& inFile,
                                      PendingColors& later, std::vector<std::string>* warnings,
                                      const std::function<void()>& pageDone = {});

/// Sets Color and PrintCost of `records` (those of `inFile`, as CollectPageRecordsFile made
/// them) from the colour of each page, with the warnings told above. `pageDone`, when
/// given, is called once per record as the pages are judged. Errors: "open pdf %q: %w",
/// "colors %q: %w".
base::Result<void> AddPageColors(std::vector<PageRecord>& records, const std::string& inFile,
                                 const config::Config& cfg, std::vector<std::string>* warnings,
                                 const std::function<void()>& pageDone = {});

}  // namespace inspect
