#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "base/result.h"
#include "base/stack_thread.h"

namespace pdf {

// The library copies an object from another document, and walks what a page's form
// XObjects draw, by recursion: one call per level of nesting, so a chain of objects tens
// of thousands deep (forms drawing forms, dictionaries naming dictionaries) overflows a
// thread's stack and ends the process. The program bounds both sides: before a page is
// copied the gauge below measures, without recursion, how deep the library's walk of it
// will go, and a page deeper than kCopyDepthLimit is refused with an error; the copying
// and writing run on a thread whose stack holds that depth with a wide margin
// (OnLibraryStack).

/// The deepest nesting the library may meet while copying one page.
inline constexpr int64_t kCopyDepthLimit = 100000;

/// Stack of the threads the library's copying and writing run on: the depth limit at
/// about a sixteenth of what a level costs in an optimised build, leaving room for the
/// larger frames of a sanitizer build. Only what is used becomes memory.
inline constexpr std::size_t kLibraryStackBytes = std::size_t(256) << 20;

/// Measures the depth of the library's copy of pages of one source into one target. It
/// visits objects in the library's order and, as the library does, each object once for
/// all pages copied from the same source into the same target, so keep one gauge for
/// the pages of one copy.
class CopyDepthGauge {
 public:
  /// How many levels deep the library's copy of `page` (without its /Parent) goes,
  /// counting nothing beyond `limit` + 1. Other pages and page tree nodes it leads to are
  /// not entered, as the library does not copy them with it.
  int64_t measure(QPDFObjectHandle page, int64_t limit = kCopyDepthLimit);

 private:
  std::set<QPDFObjGen> visited_;
};

/// An error when `page`, page `number` of `file`, is deeper than kCopyDepthLimit.
base::Result<void> CheckCopyDepth(CopyDepthGauge& gauge, QPDFObjectHandle page,
                                  const std::string& file, int64_t number);

/// Runs `work`, which returns a base::Result<T>, on a thread with kLibraryStackBytes of
/// stack, and returns its result; an error when the thread cannot be started.
template <class T, class Work>
base::Result<T> OnLibraryStack(Work&& work) {
  std::optional<base::Result<T>> result;
  auto ran = base::RunWithStack(kLibraryStackBytes, [&] { result.emplace(work()); });
  if (!ran) return std::unexpected(std::move(ran.error()));
  return std::move(*result);
}

}  // namespace pdf
