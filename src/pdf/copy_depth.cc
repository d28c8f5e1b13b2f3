/*
 * Finds how deeply a page's objects nest by walking them depth first with a stack on the heap, so
 * that input nested too deeply yields an error instead of exhausting the thread's stack.
 */
#include "pdf/copy_depth.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/text.h"

namespace pdf {

int64_t CopyDepthGauge::measure(QPDFObjectHandle page, int64_t limit) {
  // One frame per container on the way down, as the library's recursion has one call.
  struct Frame {
    std::vector<QPDFObjectHandle> items;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  int64_t deepest = 0;
  auto enter = [&](QPDFObjectHandle object, bool top) {
    // Counted before any early return, so leaves and objects already visited still count as a
    // level: page 1, its /Contents array 2, a stream in it 3, the stream's dictionary 4, the
    // /Length number there 5.
    deepest = std::max(deepest, static_cast<int64_t>(stack.size()) + 1);
    if (object.isDictionaryOfType("/Pages")) return;
    if (object.isIndirect()) {
      // Also ends cycles, which can only close through an indirect reference.
      if (!visited_.insert(object.getObjGen()).second) return;
      if (!top && object.isDictionaryOfType("/Page")) return;
    }
    Frame frame;
    if (object.isArray()) {
      frame.items = object.getArrayAsVector();
    } else if (object.isDictionary()) {
      for (auto& [key, value] : object.getDictAsMap()) {
        if (top && key == "/Parent") continue;
        frame.items.push_back(value);
      }
    } else if (object.isStream()) {
      frame.items.push_back(object.getDict());
    } else {
      return;
    }
    stack.push_back(std::move(frame));
  };
  enter(page, true);
  while (!stack.empty() && deepest <= limit) {
    Frame& frame = stack.back();
    if (frame.next == frame.items.size()) {
      stack.pop_back();
      continue;
    }
    // Copy the handle and advance next before calling enter: its push_back may reallocate the
    // stack and leave frame dangling.
    QPDFObjectHandle item = frame.items[frame.next++];
    enter(item, false);
  }
  return deepest;
}

base::Result<void> CheckCopyDepth(CopyDepthGauge& gauge, QPDFObjectHandle page,
                                  const std::string& file, int64_t number) {
  if (gauge.measure(page) <= kCopyDepthLimit) return {};
  return base::Fail("page " + std::to_string(number) + " of " + base::Quote(file) +
                    ": objects nested more than " + std::to_string(kCopyDepthLimit) +
                    " levels deep");
}

}  // namespace pdf
