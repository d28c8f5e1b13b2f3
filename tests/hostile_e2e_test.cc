// End-to-end runs on PDFs of hostile structure, made by a generator at a size no
// producer writes: every command ends with its result or one error line, never by a
// signal, and leaves no temporary file behind.

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/testing/hostile_pdf.h"
#include "pdf/testing/outline_json.h"
#include "pdf/testing/pdf_builder.h"
#include "program_runner.h"

namespace e2e {
namespace hostile_e2e_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettings = R"({
  "formats": [ { "name": "A4", "h": 297, "w": 210 }, { "name": "A3", "h": 420, "w": 297 } ]
})";

std::string joinArgs(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += "[" + a + "] ";
  return s;
}

// What the program left in `dir`; wine's own folder there (wine-XXXXXX) is not the program's.
std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (!(e.is_directory() && name.starts_with("wine-"))) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The lines of `err` that report errors (the split also prints an information line).
std::vector<std::string> errorLines(const std::string& err) {
  std::vector<std::string> lines;
  size_t from = 0;
  while (from < err.size()) {
    size_t end = err.find('\n', from);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(from, end - from);
    if (line.rfind("[info]", 0) != 0) lines.push_back(line);
    from = end + 1;
  }
  return lines;
}

// The commands RunEveryCommand runs, in its order.
const std::vector<std::string> kEveryCommand = {"report", "split-ranges", "split-formats", "join",
                                                "join -nb"};

// Runs every command on `inputs` (in `dir`): each ends with status 0, or status 1 and one
// line "error: ...", and leaves no temporary file. Returns what each printed on its
// standard error, in the order of kEveryCommand.
std::vector<std::string> RunEveryCommand(const TempDir& dir, const std::vector<std::string>& inputs,
                                         long long addressSpaceLimit = 0) {
  TempDir temp;
  const std::vector<std::vector<std::string>> commands = {
      {"report", "-f", "json", "-o", "report"},
      {"split-ranges", "-b", "out/ranges/x"},
      {"split-formats", "-b", "out/formats/x"},
      {"join", "-o", "out/joined"},
      {"join", "-nb", "-o", "out/plain"},
  };
  std::vector<std::string> errs;
  for (const auto& command : commands) {
    std::vector<std::string> args = command;
    args.insert(args.end(), {"-c", "settings.json"});
    args.insert(args.end(), inputs.begin(), inputs.end());
    SCOPED_TRACE(joinArgs(args));
    RunOptions options{{"TMPDIR=" + temp.path().string()}};
    options.addressSpaceLimit = addressSpaceLimit;
    const RunResult r = runProgram(programPath(), args, dir.path(), options);
    errs.push_back(r.err);
    EXPECT_EQ(r.signal, 0) << describeEnd(r);
    EXPECT_FALSE(r.timedOut);
    const std::vector<std::string> lines = errorLines(r.err);
    if (r.status == 0) {
      EXPECT_EQ(lines, std::vector<std::string>{});
    } else {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(lines.size(), 1u) << r.err;
      if (!lines.empty()) {
        EXPECT_EQ(lines[0].rfind("error: ", 0), 0u) << r.err;
      }
    }
    EXPECT_EQ(filesIn(temp.path()), std::vector<std::string>{});
  }
  return errs;
}

struct DeepCase {
  const char* name;
  std::string (*make)(int64_t);
  int64_t levels;
  bool fits;  ///< within the depth the program copies: every command succeeds
  bool twoInputs;  ///< also run behind a small input, through the temporary merge
};

class DeepChainTest : public ::testing::TestWithParam<DeepCase> {};

// Chains deeper than a thread's stack holds, behind a page copied by the split and the
// join: the copy either succeeds or is refused with an error naming file and page.
TEST_P(DeepChainTest, EveryCommandEndsWithAResultOrOneErrorLine) {
  const DeepCase& c = GetParam();
  TempDir dir;
  writeFile(dir / "settings.json", kSettings);
  writeFile(dir / "deep.pdf", c.make(c.levels));
  // Every command that writes the pages refuses them alike, whichever way it writes them:
  // copied page by page by a split or a merge, written whole with an outline by the join of
  // one input, or copied byte for byte by a split of one output (once the only writers
  // that did not refuse). The report, which only measures, reads them.
  // (Both pages lead into the chain: a split names the one of the job that failed first.)
  const std::string refusal = "of \"deep.pdf\": objects nested more than 100000 levels deep";
  auto expectRefusedByEveryWriter = [&](const std::vector<std::string>& errs) {
    for (size_t i = 0; i < errs.size(); ++i) {
      SCOPED_TRACE(kEveryCommand[i]);
      if (c.fits || kEveryCommand[i] == "report") {
        EXPECT_EQ(errs[i].find("error:"), std::string::npos) << errs[i];
      } else {
        EXPECT_NE(errs[i].find(refusal), std::string::npos) << errs[i];
      }
    }
  };
  expectRefusedByEveryWriter(RunEveryCommand(dir, {"deep.pdf"}));
  if (!c.fits) {
    // Both pages of one format: each split writes one output, a copy of the whole file.
    SCOPED_TRACE("one format");
    std::string bytes = c.make(c.levels);
    const std::string a3 = "/MediaBox [0 0 842 1191]";
    bytes.replace(bytes.find(a3), a3.size(), "/MediaBox [0 0 595 842] ");
    writeFile(dir / "deep.pdf", bytes);
    expectRefusedByEveryWriter(RunEveryCommand(dir, {"deep.pdf"}));
  }
  if (c.twoInputs) {
    SCOPED_TRACE("two inputs");
    writeFile(dir / "small.pdf", c.make(3));
    RunEveryCommand(dir, {"small.pdf", "deep.pdf"});
  }
}

void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const ::testing::TestParamInfo<DeepCase>& info) { return info.param.name; }

// Deep enough to overflow a default stack, copied on the program's larger one.
INSTANTIATE_TEST_SUITE_P(
    WithinTheLimit, DeepChainTest,
    ::testing::Values(
        DeepCase{"Forms20000", pdf::testing::DeepFormsPdf, 20000, true, false},
        DeepCase{"Dictionaries20000", pdf::testing::DeepDictionariesPdf, 20000, true, true}),
    CaseName);

// Refused before any copy. The sanitizer stages of the CI leave these out: they take
// minutes and gigabytes there, and the refusal is a walk without recursion that the
// gauge's own tests cover.
INSTANTIATE_TEST_SUITE_P(
    PastTheLimit, DeepChainTest,
    ::testing::Values(
        DeepCase{"Forms200000", pdf::testing::DeepFormsPdf, 200000, false, false},
        DeepCase{"Dictionaries200000", pdf::testing::DeepDictionariesPdf, 200000, false, true}),
    CaseName);

// One page object listed 200,000 times, as one input and as two: every command keeps
// every listing, within an address space that a copy of the page per listing (2 GB of
// memory for a split, once) does not fit in. Left out of the sanitizer stages, whose
// shadow memory no address-space limit leaves room for.
TEST(RepeatedPageTest, EveryCommandKeepsEveryListingInBoundedMemory) {
  // wine reserves more address space for itself than the limit leaves.
  if (programIsWindows()) GTEST_SKIP() << "the address-space limit is for the Linux build";
  constexpr int64_t kListings = 200000;
  // The program's threads reserve stack they mostly never touch (the library's copying
  // runs on a 256 MB one): the limit leaves room for those, not for a copy per listing.
  constexpr long long kAddressSpace = 1536LL << 20;
  TempDir dir;
  writeFile(dir / "settings.json", kSettings);
  writeFile(dir / "repeated.pdf", pdf::testing::RepeatedPagePdf(kListings));
  for (const std::vector<std::string>& inputs :
       {std::vector<std::string>{"repeated.pdf"}, {"repeated.pdf", "repeated.pdf"}}) {
    SCOPED_TRACE(joinArgs(inputs));
    fs::remove_all(dir / "out");
    RunEveryCommand(dir, inputs, kAddressSpace);
    const int64_t want = kListings * static_cast<int64_t>(inputs.size());
    const std::string suffix = " (" + std::to_string(want) + " pg.).pdf";
    // Each command ended with its result or one clean error (RunEveryCommand); what it
    // wrote holds every listing. A split of one such input always fits: it copies the page
    // once, whatever the listings.
    for (const char* folder : {"out/ranges", "out/formats"}) {
      std::vector<std::string> names;  // the PDFs beside the split's report
      if (fs::exists(dir / folder)) {
        for (std::string& name : filesIn(dir / folder)) {
          if (name.ends_with(".pdf")) names.push_back(std::move(name));
        }
      }
      if (inputs.size() == 1) {
        ASSERT_EQ(names.size(), 1u) << folder;
      }
      for (const std::string& name : names) EXPECT_TRUE(name.ends_with(suffix)) << name;
    }
    for (const char* joined : {"out/joined.pdf", "out/plain.pdf"}) {
      if (!fs::exists(dir / joined)) continue;
      EXPECT_EQ(pdf::testing::QpdfShowNpages((dir / joined).string()), want) << joined;
    }
  }
}

// A page the tree lists is never left out in silence, and no command reads other pages
// than the rest. An A3 page in an object stream that claims 2,147,483,647 objects, or that
// sits inside another object stream, once vanished from every command's result (status 0,
// one page of two, where other readers show two); a font listed in /Kids was a page
// without a size to the report and a third page to a join. Now every command refuses such
// a file with one error naming it and the page, and the same file with a readable object
// stream gives both pages everywhere.
TEST(PageAgreementTest, EveryCommandReadsOrRefusesTheSamePages) {
  using pdf::testing::ObjectStreamKind;
  struct Case {
    const char* name;
    std::string bytes;
    std::string refusal;  // what every error line ends with; "" when the file is read
  };
  const std::vector<Case> cases = {
      {"readable object stream", pdf::testing::ObjectStreamPagePdf(ObjectStreamKind::kPlain), ""},
      {"object stream claiming 2147483647 objects",
       pdf::testing::ObjectStreamPagePdf(ObjectStreamKind::kHugeCount),
       "page 2: object 4 0 in an object stream cannot be read"},
      {"object stream inside an object stream",
       pdf::testing::ObjectStreamPagePdf(ObjectStreamKind::kNested),
       "page 2: object 4 0 in an object stream cannot be read"},
      {"font in /Kids", pdf::testing::KidsNotPagesPdf(),
       "page 2: the page tree lists object 5 0 of /Type /Font as a page"},
  };
  struct Command {
    std::vector<std::string> args;
    int inputs;  // the file given this many times: twice goes through the merge
  };
  const std::vector<Command> commands = {
      {{"report", "-o", "out/report"}, 1},
      {{"report", "-dc", "-o", "out/color"}, 1},
      {{"split-ranges", "-b", "out/ranges/x"}, 1},
      {{"split-formats", "-b", "out/formats/x"}, 1},
      {{"split-ranges", "-b", "out/twice/x"}, 2},
      {{"join", "-o", "out/joined"}, 1},
      {{"join", "-nb", "-o", "out/plain"}, 1},
      {{"join", "-nb", "-o", "out/plain"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir / "settings.json", kSettings);
    writeFile(dir / "t.pdf", c.bytes);
    for (const Command& command : commands) {
      std::vector<std::string> args = command.args;
      args.insert(args.end(), {"-c", "settings.json"});
      args.insert(args.end(), static_cast<size_t>(command.inputs), "t.pdf");
      SCOPED_TRACE(joinArgs(args));
      fs::remove_all(dir / "out");
      fs::create_directory(dir / "out");
      const RunResult r = runProgram(programPath(), args, dir.path());
      const std::vector<std::string> lines = errorLines(r.err);
      if (c.refusal.empty()) {
        EXPECT_EQ(r.status, 0) << r.err;
        continue;
      }
      EXPECT_EQ(r.status, 1) << describeEnd(r) << ": " << r.err;
      EXPECT_EQ(lines.size(), 1u) << r.err;
      if (lines.size() != 1) continue;
      EXPECT_TRUE(lines[0].starts_with("error: ")) << r.err;
      EXPECT_NE(lines[0].find("\"t.pdf\""), std::string::npos) << "the file is not named: " << r.err;
      EXPECT_TRUE(lines[0].ends_with(c.refusal)) << r.err;
      EXPECT_FALSE(fs::exists(dir / "out" / "plain.pdf"));
    }
  }
}

// The file with the readable object stream, counted in what each command wrote: both pages.
TEST(PageAgreementTest, ReadableObjectStreamGivesBothPagesEverywhere) {
  TempDir dir;
  writeFile(dir / "settings.json", kSettings);
  writeFile(dir / "t.pdf", pdf::testing::ObjectStreamPagePdf(pdf::testing::ObjectStreamKind::kPlain));
  const std::vector<std::string> tail = {"-c", "settings.json", "t.pdf"};
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.end(), tail.begin(), tail.end());
    const RunResult r = runProgram(programPath(), args, dir.path());
    EXPECT_EQ(r.status, 0) << joinArgs(args) << r.err;
  };
  run({"report", "-f", "json", "-o", "report"});
  const std::string json = readFile(dir / "report.json");
  EXPECT_NE(json.find("\"total_pages\": 2"), std::string::npos) << json;
  run({"join", "-nb", "-o", "plain"});
  EXPECT_EQ(pdf::testing::QpdfPageCount((dir / "plain.pdf").string()), 2);
  run({"join", "-o", "joined"});
  EXPECT_EQ(pdf::testing::QpdfPageCount((dir / "joined.pdf").string()), 2);
  run({"split-ranges", "-b", "sr/x"});
  EXPECT_EQ(pdf::testing::QpdfPageCount((dir / "sr" / "x pages 0001-0001 A4 (1 pg.).pdf").string()), 1);
  EXPECT_EQ(pdf::testing::QpdfPageCount((dir / "sr" / "x pages 0002-0002 A3 (1 pg.).pdf").string()), 1);
}

#ifdef ALLOC_FAILURE_SHIM
// One allocation fails, early or late in the run, on the main thread or a worker: the
// command still ends with its result or one error line and no temporary file; an output
// it reports as written is whole, also when the library took the failure for damage.
TEST(AllocationFailureTest, EveryCommandEndsWithAResultOrOneErrorLine) {
  if (programIsWindows()) GTEST_SKIP() << "the failure is injected through LD_PRELOAD";
  using pdf::testing::Page;
  using pdf::testing::Pages;
  const pdf::Rect a4{0, 0, 595, 842};
  const pdf::Rect a3{0, 0, 842, 1191};
  TempDir dir;
  writeFile(dir / "settings.json", kSettings);
  ASSERT_TRUE(pdf::testing::WritePdf(Pages({Page(a4), Page(a3), Page(a4)}), (dir / "a.pdf").string()));
  ASSERT_TRUE(pdf::testing::WritePdf(Pages({Page(a3), Page(a3)}), (dir / "b.pdf").string()));
  const std::vector<std::vector<std::string>> commands = {
      {"report", "-f", "json", "-o", "report"},
      {"split-ranges", "-b", "out/ranges/x"},
      {"split-formats", "-b", "out/formats/x"},
      {"join", "-o", "out/joined"},
      {"join", "-nb", "-o", "out/plain"},
  };
  for (const auto& command : commands) {
    for (long n = 1; n <= 300000; n = n * 3 + 1) {
      std::vector<std::string> args = command;
      args.insert(args.end(), {"-c", "settings.json", "a.pdf", "b.pdf"});
      SCOPED_TRACE(joinArgs(args) + "allocation " + std::to_string(n));
      fs::remove_all(dir / "out");
      TempDir temp;
      const RunResult r = runProgram(
          programPath(), args, dir.path(),
          RunOptions{{"TMPDIR=" + temp.path().string(), std::string("LD_PRELOAD=") + ALLOC_FAILURE_SHIM,
                      "FAIL_ALLOCATION_NUMBER=" + std::to_string(n)}});
      EXPECT_EQ(r.signal, 0) << describeEnd(r) << r.err;
      const std::vector<std::string> lines = errorLines(r.err);
      if (r.status == 0) {
        EXPECT_EQ(lines, std::vector<std::string>{});
        if (command[0] == "join") {
          const fs::path out = dir / "out" / (command[1] == "-nb" ? "plain.pdf" : "joined.pdf");
          EXPECT_EQ(pdf::testing::QpdfPageCount(out.string()), 5);
        }
      } else {
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(lines.size(), 1u) << r.err;
        if (!lines.empty()) {
          EXPECT_EQ(lines[0].rfind("error: ", 0), 0u) << r.err;
        }
      }
      EXPECT_EQ(filesIn(temp.path()), std::vector<std::string>{});
    }
  }
}
#endif

}  // namespace
}  // namespace hostile_e2e_test
}  // namespace e2e
