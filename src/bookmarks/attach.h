#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/callbacks.h"
#include "base/result.h"
#include "bookmarks/merged_input.h"
#include "config/config.h"
#include "inspect/records.h"

namespace bookmarks {

/// Gives the PDF at `input` the outline by format of `result` (the analysis of the files it
/// was merged from, so its merged page numbers are `input`'s pages) and writes it to
/// `output`, or over `input` when `output` is empty or the same path. Any outline `input`
/// had is replaced. The tree (buildBookmarks with `cfg`, which may be null) is cleaned and
/// checked against the page count: the number of page records, or, when there are none,
/// `input`'s own. Nothing is written before the check passed, and the target appears only
/// when complete; on failure it is unchanged and no callback is called.
///
/// On success `progress` is told (1, 1, output's file name) and `timing` that file name
/// with the time this step took, then, when `joinStart` is given, "bookmark total" with
/// the time since then.
///
/// Errors: "nil analysis result", "page count for bookmark validation: %w",
/// "no valid bookmarks to add", ValidateBookmarksForPageCount's, "add bookmarks: %w".
base::Result<void> AddBookmarksFromResult(
    const std::string& input, const std::string& output, const inspect::Result* result,
    const config::Config* cfg, const base::ProgressFunc& progress,
    const base::TimingFunc& timing,
    std::optional<std::chrono::steady_clock::time_point> joinStart);

/// AddBookmarksFromResult for the join's merged input: a single input as above, or the
/// inputs merged in memory, written once with the outline to `output` (which must not be
/// empty). The merge is used up.
base::Result<void> AddBookmarksFromResult(
    MergedInput& input, const std::string& output, const inspect::Result* result,
    const config::Config* cfg, const base::ProgressFunc& progress,
    const base::TimingFunc& timing,
    std::optional<std::chrono::steady_clock::time_point> joinStart);

}  // namespace bookmarks
