// End-to-end runs about where outputs go and how their names are taken: names as long as
// a file name may be, folders that are missing, and what an error about an output says.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/testing/outline_json.h"
#include "pdf/testing/pdf_builder.h"
#include "program_runner.h"

namespace e2e {
namespace outputs_e2e_test {
namespace {

namespace fs = std::filesystem;
using pdf::testing::Page;
using pdf::testing::Pages;

constexpr const char* kSettings = R"({
  "formats": [ { "name": "A4", "h": 297, "w": 210 }, { "name": "A3", "h": 420, "w": 297 } ]
})";
const pdf::Rect kA4{0, 0, 595, 842};
const pdf::Rect kA3{0, 0, 842, 1191};

std::string joinArgs(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += "[" + a.substr(0, 40) + (a.size() > 40 ? "...] " : "] ");
  return s;
}

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string repeated(const std::string& letter, size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i) s += letter;
  return s;
}

/// A folder with the settings and two inputs of an A4 and an A3 page each.
class Workspace {
 public:
  Workspace() {
    writeFile(dir_ / "settings.json", kSettings);
    for (const char* name : {"a.pdf", "b.pdf"}) {
      EXPECT_TRUE(pdf::testing::WritePdf(Pages({Page(kA4), Page(kA3)}), (dir_ / name).string()));
    }
  }
  /// Runs the command `args[0]` with the settings and the rest of `args`.
  RunResult run(std::vector<std::string> args) const {
    args.insert(args.begin() + 1, {"-c", "settings.json"});
    return e2e::run(args, dir_.path());
  }
  /// The files the runs made: everything but the inputs and settings.
  std::vector<std::string> made() const {
    std::vector<std::string> names;
    for (const std::string& name : filesIn(dir_.path())) {
      if (name != "a.pdf" && name != "b.pdf" && name != "settings.json") names.push_back(name);
    }
    return names;
  }
  const fs::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
};

// An output name may take the whole 255 bytes of a file name: the temporary file written
// beside it must not push the run over the limit (it once failed with "file name too
// long" from 240 bytes on). A name beyond the limit is one error naming the output, and
// nothing is left behind.
TEST(OutputsTest, NamesUpToTheFileNameLimitAreWritten) {
  if (programIsWindows()) GTEST_SKIP() << "the Windows limit counts UTF-16 units; its names are checked by the unit tests";
  const std::string join250 = repeated("j", 246) + ".pdf";
  const std::string cyrillic254 = repeated("ж", 125) + ".csv";
  const std::string base = repeated("s", 219);  // with " pages 0001-0001 A4 (1 pg.).pdf": 250 bytes
  const std::string tooLong = repeated("l", 252) + ".pdf";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> made;
    std::string err;                // for a run that fails
  };
  const std::vector<Case> cases = {
      {{"join", "-nb", "-o", join250, "a.pdf", "b.pdf"}, {join250}, ""},
      {{"join", "-o", join250, "a.pdf", "b.pdf"}, {join250}, ""},
      {{"join", "-o", join250, "a.pdf"}, {join250}, ""},
      {{"report", "-o", cyrillic254, "a.pdf"}, {cyrillic254}, ""},
      {{"report", "-f", "json", "-o", repeated("r", 250) + ".json", "a.pdf"},
       {repeated("r", 250) + ".json"}, ""},
      {{"split-ranges", "-b", base, "a.pdf"},
       {base + " pages 0001-0001 A4 (1 pg.).pdf", base + " pages 0002-0002 A3 (1 pg.).pdf",
        "split-ranges-report.csv"},
       ""},
      {{"join", "-nb", "-o", tooLong, "a.pdf", "b.pdf"}, {},
       "error: merge input files: create \"" + tooLong + "\": file name too long\n"},
      {{"join", "-o", tooLong, "a.pdf", "b.pdf"}, {},
       "error: add bookmarks: create \"" + tooLong + "\": file name too long\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joinArgs(c.args));
    Workspace dir;
    RunResult r = dir.run(c.args);
    if (c.err.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
    } else {
      EXPECT_EQ(r.status, 1) << describeEnd(r);
      EXPECT_EQ(r.err, c.err);
    }
    std::vector<std::string> want = c.made;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(dir.made(), want);
  }
}

// A join into a folder that does not exist names the output on both roads, with the
// outline and without it, on every system (Windows words the reason its own way).
TEST(OutputsTest, JoinIntoAMissingFolderNamesTheOutput) {
  const std::string output = programIsWindows() ? "no\\such\\dir\\x.pdf" : "no/such/dir/x.pdf";
  struct Case {
    std::vector<std::string> args;
    std::string context;
  };
  const std::vector<Case> cases = {
      {{"join", "-nb", "-o", output, "a.pdf"}, "merge input files"},
      {{"join", "-nb", "-o", output, "a.pdf", "b.pdf"}, "merge input files"},
      {{"join", "-o", output, "a.pdf"}, "add bookmarks"},
      {{"join", "-o", output, "a.pdf", "b.pdf"}, "add bookmarks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joinArgs(c.args));
    Workspace dir;
    RunResult r = dir.run(c.args);
    EXPECT_EQ(r.status, 1) << describeEnd(r);
    EXPECT_TRUE(sameErrorText(r.err, "error: " + c.context + ": create " + quoted(output) + ": " +
                                         notFound() + "\n"))
        << r.err;
    EXPECT_EQ(dir.made(), std::vector<std::string>{});
  }
}

// One rule for every output that is a symbolic link: the link stays, and the file behind
// it is replaced whole, from beside it (reports once wrote through the link in place while
// PDFs replaced the link itself). A link to nothing gets its file made.
TEST(OutputsTest, OutputBehindASymbolicLinkIsReplacedAndTheLinkStays) {
  if (programIsWindows()) GTEST_SKIP() << "links are made here with POSIX calls";
  struct Case {
    std::vector<std::string> args;
    std::string link;
    bool previous;  // the linked file exists before the run
  };
  const std::vector<Case> cases = {
      {{"report", "-o", "report.csv", "a.pdf"}, "report.csv", true},
      {{"report", "-f", "json", "-o", "report.json", "a.pdf"}, "report.json", true},
      {{"report", "-o", "report.csv", "a.pdf"}, "report.csv", false},
      {{"join", "-o", "joined.pdf", "a.pdf", "b.pdf"}, "joined.pdf", true},
      {{"join", "-nb", "-o", "joined.pdf", "a.pdf", "b.pdf"}, "joined.pdf", false},
      {{"split-formats", "-b", "x", "a.pdf"}, "split-formats-report.csv", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joinArgs(c.args) + (c.previous ? "over a file" : "to nothing"));
    Workspace dir;
    TempDir shared;
    const fs::path behind = shared / ("shared-" + c.link);
    if (c.previous) writeFile(behind, "previous");
    // A relative link, read from the link's folder, and a second one in a row.
    fs::create_symlink(behind, dir.path() / "hop");
    fs::create_symlink("hop", dir.path() / c.link);
    RunResult r = dir.run(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir.path() / c.link));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "hop"));
    const std::string written = readFile(behind);
    EXPECT_NE(written, "previous");
    if (c.link.ends_with(".pdf")) {
      EXPECT_EQ(pdf::testing::QpdfPageCount(behind.string()), 4);
    } else {
      EXPECT_NE(written.find(c.link.ends_with(".json") ? "\"total_pages\"" : "total_pages;"), std::string::npos)
          << written;
    }
    EXPECT_EQ(filesIn(shared.path()), std::vector<std::string>{behind.filename().string()});
    for (const std::string& name : dir.made()) EXPECT_FALSE(name.ends_with(".tmp")) << name;
  }
}

}  // namespace
}  // namespace outputs_e2e_test
}  // namespace e2e
