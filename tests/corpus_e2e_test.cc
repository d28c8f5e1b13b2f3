// Every command over the shared corpus of real-world PDFs (damaged, encrypted, odd page
// trees and boxes): each run ends cleanly, either with status 0 and sound outputs or with
// status 1 and one error line that names the file. Outputs are read back independently
// (qpdf's checker, poppler's pdfinfo), with the program's own report, and page by page
// against their sources: every page of a source reaches the outputs with the values that
// decide how it prints and its contents unchanged, and poppler's pdftoppm renders it, at a
// small resolution, pixel for pixel as it renders the source page. Only files whose damage
// the program's reading repairs (kRepaired, each with its repair) may render otherwise.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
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
  /// Output pages that poppler renders otherwise than their source pages.
  std::vector<std::string> renderings;
  /// The same for pages of the next corpus file, joined to this one: they are that file's.
  std::vector<std::string> nextRenderings;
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
constexpr char kPdftoppm[] = "/usr/bin/pdftoppm";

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
/// The lines read back, file by file; nothing when a file cannot be read.
std::optional<std::vector<std::vector<std::string>>> compareDigests(
    Findings& f, const std::string& label, const std::vector<std::string>& outputs,
    std::vector<std::string> expected, bool anyOrder) {
  std::vector<std::vector<std::string>> perFile;
  for (const std::string& out : outputs) {
    Digests one = digestsOf(f, label, {out});
    if (!one) return std::nullopt;
    perFile.push_back(std::move(*one));
  }
  std::vector<std::string> got;
  for (const auto& lines : perFile) got.insert(got.end(), lines.begin(), lines.end());
  if (anyOrder) {
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
  }
  if (got.size() != expected.size()) {
    f.add(label + ": outputs read back with " + std::to_string(got.size()) + " pages, not " +
          std::to_string(expected.size()));
    return perFile;
  }
  for (size_t p = 0; p < got.size(); ++p) {
    if (got[p] != expected[p]) {
      f.add(label + ": " + (anyOrder ? "a page (pages sorted)" : "page " + std::to_string(p + 1)) +
            " reads back as\n  " + got[p] + "\nnot\n  " + expected[p]);
      break;
    }
  }
  return perFile;
}

/// Each page of a PDF as poppler renders it, small and in grey (the bytes of a PGM image),
/// in poppler's page order; an empty string for a page it cannot render.
using Renders = std::vector<std::string>;

/// A resolution at which a page's drawing still shows (an A4 page is 98 x 139 pixels)
/// while the whole corpus renders in seconds.
constexpr int kRenderDpi = 12;

/// The pages of `path` rendered by one run of pdftoppm into `scratch`, which is emptied
/// again; nothing when pdftoppm renders no page at all.
std::optional<Renders> renderPages(const std::string& path, const fs::path& scratch) {
  fs::create_directories(scratch);
  runProgram(kPdftoppm, {"-q", "-gray", "-r", std::to_string(kRenderDpi), path,
                         (scratch / "p").string()},
             scratch);
  Renders pages;
  for (const fs::directory_entry& e : fs::directory_iterator(scratch)) {
    // pdftoppm names page n "p-<n>.pgm", n padded with zeros.
    const std::string name = e.path().filename().string();
    if (name.rfind("p-", 0) != 0 || e.path().extension() != ".pgm") continue;
    const size_t n = std::stoul(name.substr(2));
    if (n == 0) continue;
    if (pages.size() < n) pages.resize(n);
    pages[n - 1] = readFile(e.path());
  }
  fs::remove_all(scratch);
  if (pages.empty()) return std::nullopt;
  return pages;
}

/// The source pages an output's pages come from: each page's line (PageDigests) and the
/// renderings it may show, of every source in turn.
struct SourcePages {
  bool render = false;  ///< whether pdftoppm is there to compare renderings at all
  std::vector<std::string> lines;
  /// Its own rendering; or, for a source where poppler finds other pages than the
  /// library, any page poppler renders of it.
  std::vector<std::vector<const std::string*>> images;
  std::vector<std::string> names;  ///< "file page n", for messages
  std::vector<bool> next;          ///< whether the page is the next corpus file's
};

/// Adds the pages of one source; a rendering difference when poppler finds other pages
/// in it than the library does.
void addSource(Findings& f, SourcePages& s, const std::string& label, const std::string& name,
               const Digests& lines, const std::optional<Renders>& images, bool next = false) {
  if (!lines || !s.render) return;
  const bool aligned = images && images->size() == lines->size();
  if (!aligned) {
    f.renderings.push_back(label + ": poppler renders " +
                           std::to_string(images ? images->size() : 0) + " pages of " + name +
                           ", the library lists " + std::to_string(lines->size()));
  }
  std::vector<const std::string*> any;
  if (images) {
    for (const std::string& image : *images) any.push_back(&image);
  }
  for (size_t p = 0; p < lines->size(); ++p) {
    s.lines.push_back((*lines)[p]);
    s.images.push_back(aligned ? std::vector<const std::string*>{&(*images)[p]} : any);
    s.names.push_back(name + " page " + std::to_string(p + 1));
    s.next.push_back(next);
  }
}

/// Every output page renders as a source page with its line: pixel for pixel the same.
/// Pages whose line matches no source page are left to compareDigests.
void compareRenders(Findings& f, const std::string& label, const std::vector<std::string>& outputs,
                    const std::vector<std::vector<std::string>>& lines, const SourcePages& sources,
                    const fs::path& scratch) {
  if (!sources.render) return;
  std::unordered_map<std::string, std::vector<size_t>> byLine;
  for (size_t s = 0; s < sources.lines.size(); ++s) byLine[sources.lines[s]].push_back(s);
  size_t differ[2] = {0, 0};  // this file's pages, the next file's
  std::string first[2];
  for (size_t o = 0; o < outputs.size() && o < lines.size(); ++o) {
    const std::string name = fs::path(outputs[o]).filename().string();
    const std::optional<Renders> images = renderPages(outputs[o], scratch);
    if (!images || images->size() != lines[o].size()) {
      f.renderings.push_back(label + ": poppler renders " +
                             std::to_string(images ? images->size() : 0) + " pages of " + name +
                             ", the library lists " + std::to_string(lines[o].size()));
      continue;
    }
    for (size_t p = 0; p < images->size(); ++p) {
      auto it = byLine.find(lines[o][p]);
      if (it == byLine.end()) continue;
      const bool same = !(*images)[p].empty() &&
                        std::any_of(it->second.begin(), it->second.end(), [&](size_t s) {
                          return std::any_of(
                              sources.images[s].begin(), sources.images[s].end(),
                              [&](const std::string* image) { return *image == (*images)[p]; });
                        });
      if (same) continue;
      const size_t from = it->second.front();
      const int whose = sources.next[from] ? 1 : 0;
      if (differ[whose]++ == 0) {
        first[whose] = name + " page " + std::to_string(p + 1) + " (" + sources.names[from] + ")";
      }
    }
  }
  for (int whose : {0, 1}) {
    if (differ[whose] == 0) continue;
    (whose == 0 ? f.renderings : f.nextRenderings)
        .push_back(label + ": " + std::to_string(differ[whose]) +
                   " pages render otherwise than their source pages, first " + first[whose]);
  }
}

/// A split run and its checks: the report lists outputs that exist, are sound, hold the
/// pages it says, together all source pages, each with its source page's size.
void checkSplit(Findings& f, const std::string& command, const pdf::testing::CorpusFile& file,
                const fs::path& dir, const std::optional<std::vector<Sized>>& source,
                const Sources& sources, const Digests& digests, const SourcePages& pages) {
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
  if (digests) {
    auto lines = compareDigests(f, command, outputs, *digests, command == "split-formats");
    if (lines) compareRenders(f, command, outputs, *lines, pages, dir / "renders");
  }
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
               const std::vector<const Digests*>& digests, const SourcePages& sourcePages,
               const fs::path& dir) {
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
    auto lines = compareDigests(f, label, {out.string()}, pages, true);
    if (lines) compareRenders(f, label, {out.string()}, *lines, sourcePages, dir / "renders");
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
                                 const std::string& oddDigest, const SourcePages& pages) {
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
  auto lines = compareDigests(f, label, outputs, expected, false);
  if (lines) compareRenders(f, label, outputs, *lines, pages, dir / "renders");
}

/// Damaged files whose outputs poppler renders otherwise than the file itself, and the
/// repair of the PDF library that makes the difference: the outputs carry the pages as
/// the library reads them. Nothing else may render otherwise.
const std::map<std::string, std::string> kRepaired = {
    {"chromium+pdfium/testing/resources/bug_424613308.pdf",
     "cross-reference table lost: the library rebuilds it and the page walk finds the one "
     "page object, where poppler reads /Pages as null and renders no page"},
    {"chromium+pdfium/testing/resources/bug_680376.pdf",
     "a /Pages node whose /Count is less than its kids: every kid is kept (a page listed "
     "twice prints twice), where poppler stops at the /Count of 4"},
    {"chromium+pdfium/testing/resources/document_aactions.pdf",
     "root /Count 3 over one kid: the page walk keeps the one page, poppler prints it 3 times"},
    {"chromium+pdfium/testing/resources/named_dests_old_style.pdf",
     "root /Count 2 over one kid: the page walk keeps the one page, poppler prints it twice"},
    {"chromium+pdfium/testing/resources/unsupported_feature.pdf",
     "root /Count 3 over one kid: the page walk keeps the one page, poppler prints it 3 times"},
    {"openpreserve+format-corpus/pdf-handbuilt-test-corpus/T02-02_001_no-page-tree-node.pdf",
     "no page tree: the file's page object becomes the page, poppler renders none"},
    {"openpreserve+format-corpus/pdf-handbuilt-test-corpus/T02-02_002_page-tree-kids-links-recursive.pdf",
     "the one /Pages node lists itself as its kid and no page: the loop is skipped and the "
     "file's page object becomes the page, where poppler renders an empty page"},
    {"openpreserve+format-corpus/pdf-handbuilt-test-corpus/T02-02_005_page-tree-no-kids.pdf",
     "a page tree without /Kids: the file's page object becomes the page, where poppler "
     "renders an empty page"},
    {"openpreserve+format-corpus/pdf-handbuilt-test-corpus/T02-02_007_page-tree-wrong-count.pdf",
     "root /Count 9 over one kid: the page walk keeps the one page, poppler prints it 9 times"},
    {"py-pdf+sample-files/017-unreadable-meta-data/unreadablemetadata.pdf",
     "the catalog's /Pages cannot be read: the file's 3 page objects become the pages, where "
     "poppler renders 4 empty pages"},
    {"qpdf+qpdf/qpdf/qtest/qpdf/deep-pages.pdf",
     "a chain of 108 /Pages nodes ending in a loop and reaching no page: the loop is skipped "
     "and the file's page object becomes the page, where poppler renders an empty page"},
    {"qpdf+qpdf/qpdf/qtest/qpdf/many-nulls.pdf",
     "root /Count 0 over one kid: the page walk keeps the page, poppler renders none"},
};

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
  std::vector<std::optional<Renders>> renders(corpus.size());
  const bool rendering = fs::exists(kPdftoppm);
  if (!rendering) {
    std::cout << "corpus: " << kPdftoppm << " is not there, renderings are not compared\n";
  }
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
  std::optional<Renders> oddRender;
  if (rendering) {
    oddRender = renderPages(odd, dir / "odd-render");
    ASSERT_TRUE(oddRender && oddRender->size() == 1) << "pdftoppm cannot render the added page";
  }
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
    if (digests[i] && rendering) renders[i] = renderPages(file.Path, d / "renders");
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
    SourcePages ownPages;
    ownPages.render = rendering;
    addSource(f, ownPages, "source", file.Name, digests[i], renders[i]);
    checkSplit(f, "split-formats", file, d, reports[i], own, digests[i], ownPages);
    checkSplit(f, "split-ranges", file, d, reports[i], own, digests[i], ownPages);
    if (reports[i] && !reports[i]->empty()) {
      SourcePages beside = ownPages;
      addSource(f, beside, "source", "the added page", oddDigest, oddRender);
      checkSplitBesideAnotherSize(f, file, d, own, digests[i], odd, oddDigest->front(), beside);
    }
    checkJoin(f, "join", "join.pdf", own, {&reports[i]}, {&digests[i]}, ownPages, d);
    const size_t j = (i + 1) % corpus.size();
    // The other file's own runs tell how poppler reads it.
    SourcePages pairPages = ownPages;
    Findings told;
    addSource(told, pairPages, "source", corpus[j].Name, digests[j], renders[j], true);
    checkJoin(f, "join with " + corpus[j].Name, "pair.pdf",
              Sources{{file.Path, corpus[j].Path}, std::max(levels[i], levels[j])},
              {&reports[i], &reports[j]}, {&digests[i], &digests[j]}, pairPages, d);
    fs::remove_all(d);
  });

  size_t succeeded = 0, compared = 0, renderDiffs = 0;
  for (size_t i = 0; i < corpus.size(); ++i) {
    std::vector<std::string>& to = findings[(i + 1) % corpus.size()].renderings;
    for (const std::string& p : findings[i].nextRenderings) {
      to.push_back("its pages after " + corpus[i].Name + "'s in " + p);
    }
  }
  for (size_t i = 0; i < corpus.size(); ++i) {
    succeeded += reports[i] ? 1 : 0;
    compared += digests[i] ? digests[i]->size() : 0;
    for (const std::string& p : findings[i].problems) ADD_FAILURE() << corpus[i].Name << ": " << p;
    auto repair = kRepaired.find(corpus[i].Name);
    if (repair == kRepaired.end()) {
      for (const std::string& p : findings[i].renderings) ADD_FAILURE() << corpus[i].Name << ": " << p;
    } else if (!findings[i].renderings.empty()) {
      std::cout << "corpus: " << corpus[i].Name << " renders otherwise, repaired (" << repair->second
                << "): " << findings[i].renderings.front();
      if (findings[i].renderings.size() > 1) {
        std::cout << "; and " << findings[i].renderings.size() - 1 << " more outputs";
      }
      std::cout << "\n";
    }
    if (rendering && repair != kRepaired.end() && findings[i].renderings.empty()) {
      ADD_FAILURE() << corpus[i].Name << " is listed as repaired but renders as its source: "
                       "take it off the list";
    }
    renderDiffs += findings[i].renderings.empty() ? 0 : 1;
  }
  std::cout << "corpus: " << succeeded << " of " << corpus.size()
            << " files reported, the others refused with one error line; " << compared
            << " source pages reached every output unchanged or are listed above";
  if (rendering) std::cout << "; " << renderDiffs << " files render otherwise, each listed above";
  std::cout << "\n";
}

}  // namespace
}  // namespace corpus_e2e_test
}  // namespace e2e
