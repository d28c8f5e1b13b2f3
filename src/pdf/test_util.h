#pragma once

// For the pdf module's tests only: a scratch folder, hand-written PDFs for what the
// builder cannot make (malformed values, damaged page trees), a capture of the process's
// standard error, and a readable form of page boundaries for comparisons.

#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "base/testing/temp_dir.h"
#include "pdf/page_boxes.h"

namespace pdf::testing {

/// The scratch folder that every module's tests use.
using TempDir = base::testing::TempDir;

/// A PDF whose object i + 1 is `objects[i]` (the text between "obj" and "endobj"), with a
/// correct cross-reference table; object 1 must be the catalog.
inline std::string RawPdf(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.7\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

/// One file of the shared corpus of real-world PDFs, with what its index records.
struct CorpusFile {
  std::string Path;          ///< full path
  std::string Name;          ///< path inside the corpus, for messages
  std::string PagesLib;      ///< pages in the library's page list, or "error" / "?" when it fails
  std::string PdfinfoVsLib;  ///< "agree", "n/a" or how poppler's reading differs
};

/// The corpus files listed in index.tsv, or nothing when the corpus is not there.
inline std::vector<CorpusFile> Corpus() {
  std::vector<CorpusFile> files;
#ifdef SHEETSORT_SHARED_DIR
  const std::string dir = std::string(SHEETSORT_SHARED_DIR) + "/corpus/";
  std::ifstream index(dir + "index.tsv");
  std::string line;
  std::vector<std::string> header;
  auto split = [](const std::string& text) {
    std::vector<std::string> fields(1);
    for (char c : text) {
      if (c == '\t') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    return fields;
  };
  if (std::getline(index, line)) header = split(line);
  auto column = [&](const char* name) -> size_t {
    for (size_t i = 0; i < header.size(); ++i) {
      if (header[i] == name) return i;
    }
    return header.size();
  };
  const size_t path = column("path");
  const size_t pages = column("pages_lib");
  const size_t versus = column("pdfinfo_vs_qpdf");
  while (std::getline(index, line)) {
    std::vector<std::string> f = split(line);
    if (f.size() < header.size() || path >= f.size() || pages >= f.size() || versus >= f.size()) {
      continue;
    }
    files.push_back({dir + f[path], f[path], f[pages], f[versus]});
  }
#endif
  return files;
}

/// Collects what the process writes to its standard error (file descriptor 2) between
/// construction and Take(), so a test can show that nothing reached the terminal.
class StderrCapture {
 public:
  explicit StderrCapture(const std::string& path) : path_(path) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
      ::dup2(fileno(f), 2);
      std::fclose(f);
    }
  }
  ~StderrCapture() { restore(); }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  /// Stops capturing and returns what was written.
  std::string Take() {
    restore();
    return base::testing::ReadFile(path_).value_or("");
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }

  std::string path_;
  int saved_ = -1;
};

inline std::string Number(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : "?";
}

// (Built with append: g++ 12 warns falsely about "literal" + std::string in Release.)
inline std::string Describe(const std::optional<Rect>& r) {
  if (!r) return "-";
  std::string out = "[";
  out.append(Number(r->x1)).append(" ").append(Number(r->y1)).append(" ");
  out.append(Number(r->x2)).append(" ").append(Number(r->y2)).append("]");
  return out;
}

/// One line naming every field, so two pages compare as text with a readable difference.
inline std::string Describe(const PageBoundaries& b) {
  std::string out = "media ";
  out.append(Describe(b.MediaBox)).append(" crop ").append(Describe(b.CropBox));
  out.append(" trim ").append(Describe(b.TrimBox)).append(" bleed ").append(Describe(b.BleedBox));
  out.append(" art ").append(Describe(b.ArtBox)).append(" rotate ");
  out.append(std::to_string(b.Rotate)).append(" unit ").append(Number(b.UserUnit));
  return out;
}

/// Every page, one line each.
inline std::string Describe(const std::vector<PageBoundaries>& pages) {
  std::string out;
  for (const PageBoundaries& b : pages) out += Describe(b) + "\n";
  return out;
}

}  // namespace pdf::testing
