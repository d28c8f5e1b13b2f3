// make_join_set FOLDER [FILES=200]
//
// Writes the input set of the join benchmark into FOLDER: FILES PDFs "job-000.pdf", ...
// of 1 to 20 pages each (pages of text and a scan, as make_bench_pdf writes them, about
// 20 KB a page), every third with an outline of its own: a "Section" entry every five
// pages with a "Part" entry beneath it. The same bytes for the same arguments.

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_output.h"
#include "bench/bench_pdf.h"
#include "bench/tool_args.h"
#include "pdf/outline.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "error: %s\n", message.c_str());
  return 1;
}

std::string number(std::size_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

constexpr char kUsage[] =
    "usage: make_join_set FOLDER [FILES=200]\n"
    "Writes the input set of the join benchmark: FILES PDFs job-000.pdf, ... into FOLDER.\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = bench::CheckToolArgs(argc, argv, kUsage)) return *status;
  if (argc < 2 || argc > 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string folder = argv[1];
  std::size_t files = 200;
  if (argc > 2) {
    std::string_view text = argv[2];
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), files);
    if (ec != std::errc{} || end != text.data() + text.size() || files == 0) {
      return fail("file count \"" + std::string(text) + "\" is not a positive whole number");
    }
  }

  std::size_t totalPages = 0;
  std::size_t withOutline = 0;
  for (std::size_t i = 0; i < files; ++i) {
    bench::BenchPdfOptions options;
    options.pages = 1 + (i * 7 + i / 20) % 20;
    options.target_mb = 0.02 * static_cast<double>(options.pages);
    options.seed = 0x10B5E7 + i;
    auto plan = bench::PlanBenchPdf(options);
    if (!plan) return fail(plan.error().message);
    const std::string path = folder + "/job-" + number(i, 3) + ".pdf";
    auto written = base::WriteAtomically(path, [&](std::FILE* f) { return bench::WriteBenchPdf(*plan, f); });
    if (!written) return fail("write \"" + path + "\": " + written.error().message);
    totalPages += options.pages;

    if (i % 3 == 0) {
      std::vector<pdf::OutlineItem> items;
      for (std::size_t page = 1; page <= options.pages; page += 5) {
        pdf::OutlineItem section;
        section.Title = "Section " + std::to_string(page / 5 + 1);
        section.Page = static_cast<int64_t>(page);
        pdf::OutlineItem part;
        part.Title = "Part " + std::to_string(page / 5 + 1) + ".1";
        part.Page = static_cast<int64_t>(page);
        section.Children.push_back(part);
        items.push_back(section);
      }
      if (auto r = pdf::AddOutline(path, path, items); !r) {
        return fail("outline \"" + path + "\": " + r.error().message);
      }
      ++withOutline;
    }
  }
  std::printf("%s: %zu files, %zu pages, %zu with an outline\n", folder.c_str(), files, totalPages,
              withOutline);
  return 0;
}
