// make_bench_pdf OUTPUT [PAGES] [TARGET_MB]
//
// Writes the benchmark input: a PDF of PAGES pages (default 10000) of about TARGET_MB
// megabytes (default 100, 1 MB = 1,000,000 bytes), the same bytes for the same arguments.
// The file appears under OUTPUT only when it is complete.

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "base/error.h"
#include "base/file.h"
#include "bench/bench_pdf.h"
#include "bench/tool_args.h"

namespace {

// Turns the arguments into options, plans the document from them, and only then creates
// OUTPUT.part, so a bad number or a refused plan leaves no file behind. The same plan drives the
// writing and the closing summary. The part file must be closed before it is renamed to OUTPUT,
// and a failure in either step removes it.
template <class T>
bool parseNumber(std::string_view text, T& out) {
  // from_chars stops at the first character it cannot use, so "100x" would pass as 100 without the
  // check of end.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size();
}

int fail(const std::string& message) {
  std::fprintf(stderr, "error: %s\n", message.c_str());
  return 1;
}

constexpr char kUsage[] =
    "usage: make_bench_pdf OUTPUT [PAGES=10000] [TARGET_MB=100]\n"
    "Writes the benchmark input PDF: PAGES pages of about TARGET_MB megabytes.\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = bench::CheckToolArgs(argc, argv, kUsage)) return *status;
  if (argc < 2 || argc > 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string output = argv[1];
  bench::BenchPdfOptions options;
  if (argc > 2 && !parseNumber(std::string_view(argv[2]), options.pages)) {
    return fail("page count \"" + std::string(argv[2]) + "\" is not a whole number");
  }
  if (argc > 3 && !parseNumber(std::string_view(argv[3]), options.target_mb)) {
    return fail("target size \"" + std::string(argv[3]) + "\" is not a number");
  }

  auto plan = bench::PlanBenchPdf(options);
  if (!plan) return fail(plan.error().message);

  const std::string part = output + ".part";
  auto file = base::OpenFile(part, "wb");
  if (!file) return fail("create \"" + part + "\": " + file.error().message);
  // The stream uses this buffer until fclose, so it must outlive it; static also keeps 1 MiB off
  // the stack. setvbuf has to come before the first write.
  static char buffer[1 << 20];
  std::setvbuf(file->get(), buffer, _IOFBF, sizeof buffer);
  auto written = bench::WriteBenchPdf(*plan, file->get());
  // Released so that fclose runs here, once, with its result seen: the last buffered bytes are
  // flushed there, and a full disk may show only then.
  std::FILE* raw = file->release();
  const bool closed = std::fclose(raw) == 0;
  if (!written || !closed) {
    std::remove(part.c_str());
    return fail("write \"" + part + "\": " +
                (written ? std::string("cannot flush the file") : written.error().message));
  }
  if (std::rename(part.c_str(), output.c_str()) != 0) {
    // Saved first, because remove may overwrite errno.
    const int err = errno;
    std::remove(part.c_str());
    return fail("rename to \"" + output + "\": " + base::SystemMessage(err));
  }
  std::printf("%s: %zu pages in %zu runs, scans %dx%d px, %llu bytes\n", output.c_str(),
              plan->pages.size(), plan->runs.size(), plan->image_width, plan->image_height,
              static_cast<unsigned long long>(bench::BenchPdfSize(*plan)));
  return 0;
}
