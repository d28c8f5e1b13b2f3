#pragma once

// For the split module's tests: PDFs of given page sizes built in code, what a written
// output holds (page count and sizes, read back with the page analysis), and qpdf's own
// structural check of a file.

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/temp_dir.h"
#include "inspect/collect.h"
#include "inspect/test_shop.h"
#include "pdf/testing/pdf_builder.h"

namespace split::testing {

using base::testing::TempDir;
using pdf::Rect;

inline const Rect kA4{0, 0, 595, 842};
inline const Rect kA3{0, 0, 842, 1191};
inline const Rect k100x150{0, 0, 283.5, 425.2};

/// Writes a PDF with one page per box (each page carrying its number as text) to `path`.
inline std::string writePdf(const std::string& path, const std::vector<Rect>& pages) {
  std::vector<pdf::testing::Node> kids;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pdf::testing::Node page = pdf::testing::Page(pages[i]);
    page.Text = "page " + std::to_string(i + 1);
    kids.push_back(page);
  }
  auto written = pdf::testing::WritePdf(pdf::testing::Pages(kids), path);
  EXPECT_TRUE(written.has_value()) << (written ? "" : written.error().message);
  return path;
}

/// The format names of the pages of `path` as the analysis with the test shop sees them
/// ("A4 A4 A3"), or "error: ..." when it cannot be read.
inline std::string formatsOf(const std::string& path) {
  const config::Config shop = inspect::testing::shop();
  auto records = inspect::CollectPageRecordsFile(path, &shop);
  if (!records) return "error: " + records.error().message;
  std::string out;
  for (const inspect::PageRecord& r : *records) out += (out.empty() ? "" : " ") + r.FormatName;
  return out;
}

/// Whether the qpdf tool can check files here (not inside the Windows build under wine).
inline bool canCheckWithQpdf() {
#ifdef _WIN32
  return false;
#else
  return true;
#endif
}

/// What `qpdf --check` prints when it finds a problem (warnings included), or "" for a
/// clean file.
inline std::string qpdfCheck(const std::string& path) {
#ifdef _WIN32
  return "qpdf --check is not available: " + path;
#else
  const std::string command = "qpdf --check '" + path + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run qpdf";
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  const int status = ::pclose(pipe);
  return status == 0 ? "" : out;
#endif
}

}  // namespace split::testing
