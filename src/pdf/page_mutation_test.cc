// Mutated PDFs, as a hostile sender or a broken transfer makes them: every read of the
// page list ends within a bound of time and memory with pages or an error. Each case
// runs in a child process with an alarm and an address-space limit, so a reader that
// runs away fails the case instead of hanging the suite.

#include <cstdint>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <qpdf/QPDF.hh>

#include "base/testing/temp_dir.h"
#include "pdf/page_boxes.h"
#include "pdf/page_list.h"
#include "pdf/test_util.h"
#include "pdf/testing/pdf_builder.h"
#endif

namespace pdf {
namespace page_mutation_test {
namespace {

#ifndef _WIN32

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers reserve far more address space than the reader uses, and their shadow
// memory (and ASan's quarantine of freed blocks, 256 MiB by default) counts in a child's
// resident peak: under them the cases look for crashes, sanitizer reports and hangs, and
// the memory bounds are left to the plain builds.
constexpr bool kBoundMemory = false;
#else
constexpr bool kBoundMemory = true;
#endif
// Far above what reading a file of a few kilobytes needs: the time of one case, the
// address space of a child and the memory it may have used at its peak.
constexpr unsigned kSecondsPerCase = 10;
constexpr rlim_t kBytesPerCase = rlim_t(1) << 30;
constexpr long kPeakBytes = 256L << 20;

// Reads the page list of the file `path` both ways the program does: the boxes for the
// analysis and the prepared list for copying. An error is a fine answer; a crash, a hang
// or running out of memory is not (false).
bool ReadBothWays(const std::string& path) {
  auto input = OpenInput(path);
  if (input) {
    auto pages = ReadPageBoundaries(*input);
    if (!pages && pages.error().message.find("bad_alloc") != std::string::npos) return false;
  }
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processFile(path.c_str());
    PreparePageList(pdf);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::exception&) {
  }
  return true;
}

// Reads each of `paths` in a child process, each within the bounds; the child's end and
// its peak memory say how it went: "" when all is well, else what happened.
std::string ReadInChild(const std::vector<std::string>& paths) {
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    if (kBoundMemory) {
      rlimit limit{kBytesPerCase, kBytesPerCase};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    for (const std::string& path : paths) {
      ::alarm(kSecondsPerCase);
      if (!ReadBothWays(path)) ::_exit(3);
    }
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const long peakBytes = usage.ru_maxrss * 1024L;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    if (kBoundMemory && peakBytes > kPeakBytes) return "took " + std::to_string(peakBytes >> 20) + " MiB";
    return "";
  }
  if (WIFSIGNALED(status)) {
    return WTERMSIG(status) == SIGALRM ? "took longer than the bound"
                                       : "ended by signal " + std::to_string(WTERMSIG(status));
  }
  if (WEXITSTATUS(status) == 3) return "ran out of memory";
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

// One mutation of `pdf`: a changed byte, a syntax character put in, a cut, a truncation
// or a repeated stretch.
std::string Mutate(const std::string& pdf, std::mt19937& random) {
  static const std::vector<std::string> kInserts = {"(", ")", "[", "]", "<<", ">>", "<", "%",
                                                    "/", " 0 R", "\\", "endobj", "9999999999"};
  std::string out = pdf;
  auto at = [&] { return std::uniform_int_distribution<size_t>(0, out.size() - 1)(random); };
  const int kinds = 5;
  const int rounds = std::uniform_int_distribution<int>(1, 3)(random);
  for (int r = 0; r < rounds && !out.empty(); ++r) {
    switch (std::uniform_int_distribution<int>(0, kinds - 1)(random)) {
      case 0:
        out[at()] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(random));
        break;
      case 1:
        out.insert(at(), kInserts[std::uniform_int_distribution<size_t>(0, kInserts.size() - 1)(random)]);
        break;
      case 2: {
        const size_t from = at();
        out.erase(from, std::uniform_int_distribution<size_t>(1, 64)(random));
        break;
      }
      case 3:
        out.resize(at());
        break;
      default: {
        const size_t from = at();
        const std::string piece = out.substr(from, std::uniform_int_distribution<size_t>(1, 200)(random));
        out.insert(at(), piece);
        break;
      }
    }
  }
  return out;
}

TEST(PageListMutationTest, EveryMutatedFileEndsWithinBounds) {
  std::vector<std::pair<std::string, std::string>> seeds;
  for (const char* name : {"order-a4-a3.pdf", "drawing-a0.pdf", "odd-sizes.pdf"}) {
    auto bytes = base::testing::ReadFile(std::string(SHEETSORT_SOURCE_DIR) + "/samples/" + name);
    if (bytes) seeds.emplace_back(name, *bytes);
  }
  testing::Node inherited = testing::Pages(
      {testing::Page(Rect{0, 0, 595, 842}),
       testing::Pages({testing::Node{}, testing::Page(Rect{0, 0, 842, 1191})})});
  inherited.MediaBox = Rect{0, 0, 100, 200};
  seeds.emplace_back("builder tree", testing::BuildPdf(inherited));
  ASSERT_GE(seeds.size(), 2u);

  // Cases run in batches, one child each; a batch that fails is run again case by case
  // to name the file.
  base::testing::TempDir dir;
  std::mt19937 random(20261216);
  const int perSeed = 800;
  const int batch = 100;
  for (const auto& [name, pdf] : seeds) {
    for (int first = 0; first < perSeed; first += batch) {
      std::vector<std::string> paths;
      for (int i = first; i < first + batch && i < perSeed; ++i) {
        paths.push_back(dir.Write("mutated-" + std::to_string(i) + ".pdf", Mutate(pdf, random)));
      }
      if (ReadInChild(paths).empty()) continue;
      for (const std::string& path : paths) {
        const std::string outcome = ReadInChild({path});
        if (!outcome.empty()) ADD_FAILURE() << name << ": " << path << ": " << outcome;
      }
    }
  }
}

#endif

}  // namespace
}  // namespace page_mutation_test
}  // namespace pdf
