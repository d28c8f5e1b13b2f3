// extract_bench INPUT OUTDIR [WORKERS=1] [PAGES_PER_FILE=10]
//
// Splits INPUT into files of PAGES_PER_FILE pages each, as `qpdf --split-pages=N` does,
// on WORKERS threads that each open their own source (a source serves one thread at a
// time) and take the next file from a shared counter. Prints the time to open the
// sources and the total wall time, for comparison with the qpdf tool on the same file.

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/tool_args.h"
#include "pdf/documents.h"

namespace {

constexpr char kUsage[] =
    "usage: extract_bench INPUT OUTDIR [WORKERS=1] [PAGES_PER_FILE=10]\n"
    "Splits INPUT into files of PAGES_PER_FILE pages in OUTDIR on WORKERS threads.\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = bench::CheckToolArgs(argc, argv, kUsage)) return *status;
  if (argc < 3 || argc > 5) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string input = argv[1];
  const std::string outDir = argv[2];
  int workers = argc > 3 ? std::atoi(argv[3]) : 1;
  int64_t per = argc > 4 ? std::atoll(argv[4]) : 10;
  if (workers < 1 || per < 1) return 2;

  const auto start = std::chrono::steady_clock::now();
  auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::atomic<int64_t> next{0};
  std::atomic<int64_t> files{0};
  std::atomic<double> openTime{0};
  std::mutex errorLock;
  std::string error;
  auto work = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    auto source = pdf::OpenSource(input);
    const double opened = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double seen = openTime.load();
    while (opened > seen && !openTime.compare_exchange_weak(seen, opened)) {
    }
    if (!source) {
      std::lock_guard lock(errorLock);
      error = source.error().message;
      return;
    }
    const int64_t count = pdf::PageCount(*source);
    for (;;) {
      const int64_t first = next.fetch_add(per) + 1;
      if (first > count) return;
      std::vector<int64_t> pages;
      for (int64_t p = first; p <= count && p < first + per; ++p) pages.push_back(p);
      const std::string out = outDir + "/part-" + std::to_string(first) + ".pdf";
      if (auto r = pdf::ExtractPages(*source, pages, out); !r) {
        std::lock_guard lock(errorLock);
        error = r.error().message;
        return;
      }
      ++files;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < workers; ++i) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  if (!error.empty()) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  std::printf("workers %d files %lld slowest open %.3f s total %.3f s\n", workers,
              static_cast<long long>(files.load()), openTime.load(), seconds());
  return 0;
}
