// Prints the colour verdict of every page of each file, one line a page:
//   <file> TAB <page> TAB Yes|No [TAB <problem>]
// and on standard error the time the detection took. Used by color_agreement.sh and
// color_bench.sh: color_pages [-t TOLERANCE] FILE...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pdf/page_color.h"

namespace {

// Checks the whole command line before it opens anything, so bad usage ends with status 2 and no
// page lines. The files are then opened and judged one after another in argument order. One that
// fails either step gets a line on standard error and turns the final status to 1, while the
// remaining files still run.
const char kUsage[] =
    "usage: color_pages [-t TOLERANCE] FILE...\n"
    "Prints <file> TAB <page> TAB Yes|No [TAB <problem>] for every page of each FILE,\n"
    "and the time the colour detection took on standard error.\n";

}  // namespace

int main(int argc, char** argv) {
  // Help wins wherever it stands: "-t -h" prints the usage instead of failing on the tolerance.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  pdf::ColorOptions options;
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "-t") == 0) {
    char* end = nullptr;
    options.Tolerance = argc > 2 ? std::strtod(argv[2], &end) : 0;
    // The missing value must be tested first, since end is still null then. The negated comparison
    // also refuses NaN, and *end refuses "5x".
    if (argc <= 2 || end == argv[2] || *end != '\0' || !(options.Tolerance > 0)) {
      std::fputs("color_pages: -t takes a tolerance above 0\n", stderr);
      return 2;
    }
    first = 3;
  }
  if (first >= argc) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Options count only in front, so "a.pdf -t 5" stops here.
  for (int i = first; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::fprintf(stderr, "color_pages: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  auto start = std::chrono::steady_clock::now();
  long pages = 0;
  int status = 0;
  for (int i = first; i < argc; ++i) {
    auto input = pdf::OpenInput(argv[i]);
    if (!input) {
      std::fprintf(stderr, "%s: %s\n", argv[i], input.error().message.c_str());
      status = 1;
      continue;
    }
    auto verdicts = pdf::DetectPageColors(*input, options);
    if (!verdicts) {
      std::fprintf(stderr, "%s: %s\n", argv[i], verdicts.error().message.c_str());
      status = 1;
      continue;
    }
    long page = 0;
    for (const pdf::PageColor& v : *verdicts) {
      ++page;
      // The third tab is written only with a problem, so a line has three or four fields.
      std::printf("%s\t%ld\t%s%s%s\n", argv[i], page, v.Color ? "Yes" : "No",
                  v.Problem.empty() ? "" : "\t", v.Problem.c_str());
    }
    pages += page;
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fprintf(stderr, "color_pages: %ld pages in %.3f s\n", pages, seconds);
  return status;
}
