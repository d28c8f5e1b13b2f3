// Every command over the shared corpus of real-world PDFs (damaged, encrypted, odd page
// trees and boxes): each run ends cleanly, either with status 0 and sound outputs or with
// status 1 and one error line that names the file. Outputs are read back independently
// (qpdf's checker, poppler's pdfinfo), with the program's own report, and page by page
// against their sources: every page of a source reaches the outputs with the values that
// decide how it prints and its contents unchanged.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pdf/test_util.h"
#include "pdf/testing/page_digest.h"
#include "program_runner.h"

namespace e2e {
namespace corpus_e2e_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

/// One page as the report prints it.
struct Sized {
  double W = 0, H = 0;
  std::string Format;
  bool operator==(const Sized& o) const { return W == o.W && H == o.H; }
};

std::string describe(const std::vector<Sized>& pages) {
  std::string s;
  for (size_t i = 0; i < pages.size() && i < 12; ++i) {
    std::ostringstream one;
    one << pages[i].W << "x" << pages[i].H << " ";
    s += one.str();
  }
  if (pages.size() > 12) s += "... (" + std::to_string(pages.size()) + " pages)";
  return s;
}

/// The problems one file's runs show, each a line for the failure message.
struct Findings {
  std::vector<std::string> problems;
  void add(const std::string& what) { problems.push_back(what); }
};

/// Runs the program in `dir`; checks that the run ended with 0, or with 1 and exactly one
/// "error: " line naming one of `inputs`. Whether it succeeded.
bool runChecked(Findings& f, const std::string& label, const std::vector<std::string>& args,
                const fs::path& dir, const std::vector<std::string>& inputs) {
  RunResult r = run(args, dir);
  if (r.status == 0) {
    // The split commands close with their "[info] mode=..." line; nothing else belongs there.
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("[info] ", 0) != 0) {
        f.add(label + ": succeeded but wrote to stderr: " + r.err.substr(0, 2000));
        break;
      }
    }
    return true;
  }
  if (r.status != 1) {
    f.add(label + ": " + describeEnd(r) + "; stderr: " + r.err.substr(0, 2000));
    return false;
  }
  const bool oneLine = r.err.rfind("error: ", 0) == 0 && r.err.find('\n') == r.err.size() - 1;
  if (!oneLine) {
    f.add(label + ": status 1 without exactly one error line: " + r.err.substr(0, 2000));
    return false;
  }
  const bool named = std::any_of(inputs.begin(), inputs.end(), [&](const std::string& in) {
    return r.err.find(fs::path(in).filename().string()) != std::string::npos;
  });
  if (!named) f.add(label + ": the error does not name the file: " + r.err);
  return false;
}

/// The pages of a full JSON report, or nothing when it cannot be read.
std::optional<std::vector<Sized>> reportPages(Findings& f, const std::string& label,
                                              const fs::path& path) {
  try {
    json j = json::parse(readFile(path));
    std::vector<Sized> pages;
    for (const json& p : j.at("pages")) {
      pages.push_back({p.at("width_mm").get<double>(), p.at("height_mm").get<double>(),
                       p.at("format_name").get<std::string>()});
    }
    if (j.at("summary").at("total_pages").get<size_t>() != pages.size()) {
      f.add(label + ": total_pages differs from the pages listed");
    }
    return pages;
  } catch (const std::exception& e) {
    f.add(label + ": the JSON report cannot be read: " + e.what());
    return std::nullopt;
  }
}

/// The page sizes the program's own report gives for `files`, read in that order.
std::optional<std::vector<Sized>> readBack(Findings& f, const std::string& label,
                                           const fs::path& dir,
                                           const std::vector<std::string>& files) {
  std::vector<std::string> args = {"report", "-c", "sheetprefs.json", "-f", "json",
                                   "-m", "full", "-o", (dir / "readback.json").string()};
  args.insert(args.end(), files.begin(), files.end());
  if (!runChecked(f, label + " read back", args, dir, files)) return std::nullopt;
  return reportPages(f, label + " read back", dir / "readback.json");
}

constexpr char kQpdf[] = "/usr/bin/qpdf";
constexpr char kPdfinfo[] = "/usr/bin/pdfinfo";

/// What the qpdf program says for `args`: its exit status and its standard output followed
/// by its standard error. The program rather than the library in this process, so that it
/// runs at full speed when this test is built with sanitizers.
struct QpdfRun {
  int status = -1;
  std::string out;
};
QpdfRun runQpdf(const std::vector<std::string>& args) {
  RunResult r = runProgram(kQpdf, args, fs::temp_directory_path());
  return {r.status, r.out + r.err};
}

/// What qpdf's checker finds in a file: 0 nothing, 1 warnings, 2 errors.
int checkLevel(const std::string& path) {
  QpdfRun r = runQpdf({"--check", path});
  if (r.status == 2 || r.out.find("ERROR") != std::string::npos) return 2;
  if (r.status != 0 || r.out.find("WARNING") != std::string::npos) return 1;
  return 0;
}

/// The inputs of an output PDF and the worst checkLevel among them.
struct Sources {
  std::vector<std::string> paths;
  int level = 0;
};

/// How many streams of a file qpdf cannot decode, whether its page tree reaches them or
/// not: the warnings of a rewrite that keeps every object and decodes every stream.
size_t undecodableStreams(const std::string& path, const fs::path& scratch) {
  QpdfRun r = runQpdf(
      {"--preserve-unreferenced", "--decode-level=all", "--stream-data=uncompress",
       "--object-streams=disable", path, scratch.string()});
  std::error_code ec;
  fs::remove(scratch, ec);
  size_t n = 0;
  const std::string what = "error decoding stream data for object";
  for (size_t at = r.out.find(what); at != std::string::npos; at = r.out.find(what, at + 1)) ++n;
  return n;
}

/// Whether every complaint in qpdf --check's output `out` is about stream data it cannot
/// decode.
bool onlyUndecodableStreams(const std::string& out) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("WARNING: ", 0) == 0 &&
        line.find("error decoding stream data for object") == std::string::npos) {
      return false;
    }
    if (line.rfind("ERROR: ", 0) == 0 &&
        line.find("errors while decoding content stream") == std::string::npos) {
      return false;
    }
  }
  return true;
}

/// An output PDF exists and qpdf's checker finds no more in it than in its worst source:
/// page contents are carried over as they are, damage and all. The checker decodes only
/// the content streams of the pages it finds, so a source whose page tree the program
/// mends (a lost tree rebuilt from the file's pages) hides from it what the output shows.
/// Such findings pass only when they are all undecodable streams and the output has no
/// more of them than its sources together.
void checkPdf(Findings& f, const std::string& label, const fs::path& path,
              const Sources& sources) {
  if (!fs::is_regular_file(path)) {
    f.add(label + ": " + path.string() + " is missing");
    return;
  }
  if (checkLevel(path.string()) <= sources.level) return;
  const std::string found = runQpdf({"--check", path.string()}).out;
  if (onlyUndecodableStreams(found)) {
    const fs::path scratch = path.parent_path() / "rewritten.pdf";
    size_t inSources = 0;
    for (const std::string& s : sources.paths) inSources += undecodableStreams(s, scratch);
    const size_t inOutput = undecodableStreams(path.string(), scratch);
    if (inOutput <= inSources) return;
    f.add(label + ": " + path.filename().string() + " has " + std::to_string(inOutput) +
          " streams qpdf cannot decode, its sources " + std::to_string(inSources));
    return;
  }
  f.add(label + ": qpdf --check " + path.filename().string() + ": " + found.substr(0, 2000));
}

/// The crop boxes poppler's pdfinfo reads (clipped to the media box, corners ordered),
/// page by page; nothing when pdfinfo fails on the file or lists other pages.
std::optional<std::vector<pdf::Rect>> pdfinfoCropBoxes(const std::string& path, size_t pages,
                                                       const fs::path& dir) {
  RunResult r = runProgram(kPdfinfo,
                           {"-box", "-f", "1", "-l", std::to_string(pages), path}, dir);
  if (r.status != 0) return std::nullopt;
  std::vector<pdf::Rect> boxes(pages);
  std::vector<bool> seen(pages);
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string page, what;
    size_t n = 0;
    pdf::Rect b;
    if (words >> page >> n >> what >> b.x1 >> b.y1 >> b.x2 >> b.y2 && page == "Page" &&
        what == "CropBox:" && n >= 1 && n <= pages) {
      boxes[n - 1] = b;
      seen[n - 1] = true;
    }
  }
  if (std::find(seen.begin(), seen.end(), false) != seen.end()) return std::nullopt;
  return boxes;
}

/// Each page's /UserUnit as qpdf's JSON lists it (1 where it is missing or not a positive
/// number, as the program counts it); nothing when qpdf's page list is not `pages` long.
std::optional<std::vector<double>> userUnits(const std::string& path, size_t pages) {
  QpdfRun r = runQpdf(
      {"--json=2", "--json-key=pages", "--json-key=qpdf", "--no-warn", path});
  try {
    // Warnings, if any, follow the JSON text: read the first value only.
    std::istringstream in(r.out);
    json j;
    in >> j;
    const json& objects = j.at("qpdf").at(1);
    auto resolve = [&](const json& v) -> const json& {
      if (v.is_string() && objects.contains("obj:" + v.get<std::string>())) {
        return objects.at("obj:" + v.get<std::string>()).at("value");
      }
      return v;
    };
    std::vector<double> units;
    for (const json& page : j.at("pages")) {
      const json& dict = objects.at("obj:" + page.at("object").get<std::string>()).at("value");
      double unit = 1;
      if (dict.contains("/UserUnit")) {
        const json& v = resolve(dict.at("/UserUnit"));
        if (v.is_number() && v.get<double>() > 0 && std::isfinite(v.get<double>())) {
          unit = v.get<double>();
        }
      }
      units.push_back(unit);
    }
    if (units.size() != pages) return std::nullopt;
    return units;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

/// Whether the report's rounded sides can be those of `box` (printed by pdfinfo to two
/// decimals of a point) on a page of user unit `unit`, which pdfinfo leaves out: each
/// side within half the rounding step plus pdfinfo's own error.
bool agreesWithBox(const Sized& page, const pdf::Rect& box, double unit) {
  constexpr double kPointToMM = 25.4 / 72;
  const double a = std::fabs(box.x2 - box.x1) * unit * kPointToMM;
  const double b = std::fabs(box.y2 - box.y1) * unit * kPointToMM;
  const double w = std::min(a, b), h = std::max(a, b);
  const double slack = 0.05 + 0.005 * unit * kPointToMM + 1e-9;
  return std::fabs(page.W - w) <= slack && std::fabs(page.H - h) <= slack;
}

/// Each page of a file as one line of what decides how it prints and a digest of its
/// contents (pdf::testing::PageDigests), files read one after another.
using Digests = std::optional<std::vector<std::string>>;

/// The lines of `files`; nothing, with a finding, when one of them cannot be read.
Digests digestsOf(Findings& f, const std::string& label, const std::vector<std::string>& files) {
  std::vector<std::string> all;
  for (const std::string& file : files) {
    std::string error;
    auto pages = pdf::testing::PageDigests(file, &error);
    if (!pages) {
      f.add(label + ": " + fs::path(file).filename().string() + " cannot be read back: " + error);
      return std::nullopt;
    }
    all.insert(all.end(), pages->begin(), pages->end());
  }
  return all;
}

/// Every page of the source reached the outputs unchanged: `outputs` read back give the
/// lines `expected`, in that order, or in any order when the command regroups pages.
void compareDigests(Findings& f, const std::string& label,
                    const std::vector<std::string>& outputs, std::vector<std::string> expected,
                    bool anyOrder) {
  Digests got = digestsOf(f, label, outputs);
  if (!got) return;
  if (anyOrder) {
    std::sort(got->begin(), got->end());
    std::sort(expected.begin(), expected.end());
  }
  if (got->size() != expected.size()) {
    f.add(label + ": outputs read back with " + std::to_string(got->size()) + " pages, not " +
          std::to_string(expected.size()));
    return;
  }
  for (size_t p = 0; p < got->size(); ++p) {
    if ((*got)[p] != expected[p]) {
      f.add(label + ": " + (anyOrder ? "a page (pages sorted)" : "page " + std::to_string(p + 1)) +
            " reads back as\n  " + (*got)[p] + "\nnot\n  " + expected[p]);
      return;
    }
  }
}

/// A split run and its checks: the report lists outputs that exist, are sound, hold the
/// pages it says, together all source pages, each with its source page's size.
void checkSplit(Findings& f, const std::string& command, const pdf::testing::CorpusFile& file,
                const fs::path& dir, const std::optional<std::vector<Sized>>& source,
                const Sources& sources, const Digests& digests) {
  const fs::path out = dir / command;
  const std::string reportPath = (dir / (command + ".json")).string();
  if (!runChecked(f, command,
                  {command, "-c", "sheetprefs.json", "-f", "json", "-b", (out / "part").string(), "-o", reportPath,
                   file.Path},
                  dir, {file.Path})) {
    return;
  }
  if (!source) {
    f.add(command + " succeeded where report failed");
    return;
  }
  std::vector<std::string> outputs;
  std::vector<Sized> expected;
  size_t total = 0;
  try {
    json j = json::parse(readFile(reportPath));
    if (j.at("total_pages").get<size_t>() != source->size()) {
      f.add(command + ": total_pages differs from the report's");
    }
    for (const json& item : j.at("items")) {
      const fs::path pdfPath = out / item.at("output_file").get<std::string>();
      const size_t count = item.at("page_count").get<size_t>();
      checkPdf(f, command, pdfPath, sources);
      outputs.push_back(pdfPath.string());
      total += count;
      if (command == "split-formats") {
        const std::string format = item.at("format_name").get<std::string>();
        for (const Sized& p : *source) {
          if (p.Format == format) expected.push_back(p);
        }
      }
    }
  } catch (const std::exception& e) {
    f.add(command + ": the split report cannot be read: " + e.what());
    return;
  }
  if (total != source->size()) {
    f.add(command + ": outputs hold " + std::to_string(total) + " pages of " +
          std::to_string(source->size()));
  }
  if (command == "split-ranges") expected = *source;
  if (outputs.empty()) return;
  if (digests) compareDigests(f, command, outputs, *digests, command == "split-formats");
  auto back = readBack(f, command, dir, outputs);
  if (back && *back != expected) {
    f.add(command + ": output page sizes " + describe(*back) + "differ from the source's " +
          describe(expected));
  }
}

/// A join of the files of `sources` (`reports`: their own reports, one per input, nothing
/// where it failed).
void checkJoin(Findings& f, const std::string& label, const std::string& outName,
               const Sources& sources,
               const std::vector<const std::optional<std::vector<Sized>>*>& reports,
               const std::vector<const Digests*>& digests, const fs::path& dir) {
  const fs::path out = dir / outName;
  std::vector<std::string> args = {"join", "-c", "sheetprefs.json", "-o", out.string()};
  args.insert(args.end(), sources.paths.begin(), sources.paths.end());
  if (!runChecked(f, label, args, dir, sources.paths)) return;
  std::vector<Sized> expected;
  for (const auto* r : reports) {
    if (!*r) {
      f.add(label + " succeeded where report failed on an input");
      return;
    }
    expected.insert(expected.end(), (*r)->begin(), (*r)->end());
  }
  checkPdf(f, label, out, sources);
  std::vector<std::string> pages;
  for (const Digests* d : digests) {
    if (*d) pages.insert(pages.end(), (*d)->begin(), (*d)->end());
  }
  // The outline groups pages by format: the same pages, in any order.
  if (std::all_of(digests.begin(), digests.end(), [](const Digests* d) { return d->has_value(); })) {
    compareDigests(f, label, {out.string()}, pages, true);
  }
  auto back = readBack(f, label, dir, {out.string()});
  if (back && *back != expected) {
    f.add(label + ": page sizes " + describe(*back) + "differ from the inputs' " +
          describe(expected));
  }
}

/// A split of the file beside a page of a size no corpus file has: the plan has two jobs
/// at least, so the file's pages are copied page by page (never as a whole file), by the
/// program's own writer wherever the merged pages allow it. Each output is sound and every
/// page reads back as in its source.
void checkSplitBesideAnotherSize(Findings& f, const pdf::testing::CorpusFile& file,
                                 const fs::path& dir, const Sources& sources,
                                 const Digests& digests, const std::string& odd,
                                 const std::string& oddDigest) {
  const std::string label = "split-ranges beside a page of another size";
  const fs::path out = dir / "beside";
  const std::string reportPath = (dir / "beside.json").string();
  if (!runChecked(f, label,
                  {"split-ranges", "-c", "sheetprefs.json", "-f", "json", "-b",
                   (out / "part").string(), "-o", reportPath, file.Path, odd},
                  dir, {file.Path})) {
    return;
  }
  std::vector<std::string> outputs;
  try {
    json j = json::parse(readFile(reportPath));
    for (const json& item : j.at("items")) {
      outputs.push_back((out / item.at("output_file").get<std::string>()).string());
      checkPdf(f, label, outputs.back(), sources);
    }
  } catch (const std::exception& e) {
    f.add(label + ": the split report cannot be read: " + e.what());
    return;
  }
  if (!digests) return;
  std::vector<std::string> expected = *digests;
  expected.push_back(oddDigest);
  compareDigests(f, label, outputs, expected, false);
}

TEST(CorpusTest, EveryCommandEndsCleanlyAndWritesSoundFiles) {
  const std::vector<pdf::testing::CorpusFile> corpus = pdf::testing::Corpus();
  if (corpus.empty()) GTEST_SKIP() << "the shared corpus (corpus/index.tsv) is not there";
  if (programIsWindows()) GTEST_SKIP() << "the corpus runs with the native build";
  for (const char* tool : {kQpdf, kPdfinfo}) {
    ASSERT_TRUE(fs::exists(tool)) << tool << " reads the outputs: scripts/setup.sh installs it";
  }
  TempDir dir;
  writeFile(dir / "sheetprefs.json", readFile(fs::path(SHEETSORT_SOURCE_DIR) / "samples/sheetprefs.json"));

  // First every file's own report, then the commands that compare with it.
  std::vector<std::optional<std::vector<Sized>>> reports(corpus.size());
  std::vector<Findings> findings(corpus.size());
  std::vector<int> levels(corpus.size());
  std::vector<Digests> digests(corpus.size());
  // A page of 123 x 456 pt, a size no corpus file has, with a little content.
  const std::string odd = (dir / "odd.pdf").string();
  writeFile(odd, pdf::testing::RawPdf({
                     "<< /Type /Catalog /Pages 2 0 R >>",
                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 123 456] /Contents 4 0 R "
                     "/Resources << >> >>",
                     "<< /Length 18 >>\nstream\n0 0 m 100 100 l S\n\nendstream",
                 }));
  Findings oddFindings;
  const Digests oddDigest = digestsOf(oddFindings, "the added page", {odd});
  ASSERT_TRUE(oddDigest && oddDigest->size() == 1) << "the added page cannot be read back";
  auto forEach = [&](auto&& work) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    const unsigned n = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned t = 0; t < n; ++t) {
      threads.emplace_back([&] {
        for (size_t i; (i = next++) < corpus.size();) work(i);
      });
    }
    for (std::thread& t : threads) t.join();
  };
  auto folder = [&](size_t i) {
    fs::path d = dir / std::to_string(i);
    fs::create_directories(d);
    fs::copy_file(dir / "sheetprefs.json", d / "sheetprefs.json",
                  fs::copy_options::overwrite_existing);
    return d;
  };

  forEach([&](size_t i) {
    const pdf::testing::CorpusFile& file = corpus[i];
    Findings& f = findings[i];
    const fs::path d = folder(i);
    const fs::path out = d / "report.json";
    if (!runChecked(f, "report",
                    {"report", "-c", "sheetprefs.json", "-f", "json", "-m", "full", "-o",
                     out.string(), file.Path},
                    d, {file.Path})) {
      return;
    }
    reports[i] = reportPages(f, "report", out);
    levels[i] = checkLevel(file.Path);
    if (reports[i]) digests[i] = digestsOf(f, "report", {file.Path});
    if (!reports[i] || file.PdfinfoVsLib != "agree") return;
    if (reports[i]->empty()) return;
    // Files that pdfinfo and the library read alike: the report's sizes are pdfinfo's,
    // scaled by the page's /UserUnit, which pdfinfo leaves out.
    auto boxes = pdfinfoCropBoxes(file.Path, reports[i]->size(), d);
    auto units = userUnits(file.Path, reports[i]->size());
    if (!boxes || !units) {
      f.add(std::string("report: ") + (boxes ? "qpdf's JSON" : "pdfinfo -box") +
            " does not give one entry per page of the report");
      return;
    }
    for (size_t p = 0; p < boxes->size(); ++p) {
      if (!agreesWithBox((*reports[i])[p], (*boxes)[p], (*units)[p])) {
        std::ostringstream s;
        s << "report: page " << p + 1 << " is " << (*reports[i])[p].W << "x"
          << (*reports[i])[p].H << " mm, pdfinfo's crop box " << (*boxes)[p].x1 << " "
          << (*boxes)[p].y1 << " " << (*boxes)[p].x2 << " " << (*boxes)[p].y2
          << " with /UserUnit " << (*units)[p];
        f.add(s.str());
        break;
      }
    }
  });

  forEach([&](size_t i) {
    const pdf::testing::CorpusFile& file = corpus[i];
    Findings& f = findings[i];
    const fs::path d = folder(i);
    const Sources own{{file.Path}, levels[i]};
    checkSplit(f, "split-formats", file, d, reports[i], own, digests[i]);
    checkSplit(f, "split-ranges", file, d, reports[i], own, digests[i]);
    if (reports[i] && !reports[i]->empty()) {
      checkSplitBesideAnotherSize(f, file, d, own, digests[i], odd, oddDigest->front());
    }
    checkJoin(f, "join", "join.pdf", own, {&reports[i]}, {&digests[i]}, d);
    const size_t j = (i + 1) % corpus.size();
    checkJoin(f, "join with " + corpus[j].Name, "pair.pdf",
              Sources{{file.Path, corpus[j].Path}, std::max(levels[i], levels[j])},
              {&reports[i], &reports[j]}, {&digests[i], &digests[j]}, d);
    fs::remove_all(d);
  });

  size_t succeeded = 0, compared = 0;
  for (size_t i = 0; i < corpus.size(); ++i) {
    succeeded += reports[i] ? 1 : 0;
    compared += digests[i] ? digests[i]->size() : 0;
    for (const std::string& p : findings[i].problems) ADD_FAILURE() << corpus[i].Name << ": " << p;
  }
  std::cout << "corpus: " << succeeded << " of " << corpus.size()
            << " files reported, the others refused with one error line; " << compared
            << " source pages reached every output unchanged or are listed above\n";
}

}  // namespace
}  // namespace corpus_e2e_test
}  // namespace e2e
