// End-to-end runs at the edges of the machine's resources: a thousand inputs under a
// small limit of open files, outputs that cannot be written (a full device, a full disk,
// a read-only folder), and very large settings files.

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/testing/outline_json.h"
#include "pdf/testing/pdf_builder.h"
#include "program_runner.h"

namespace e2e {
namespace resources_e2e_test {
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
  for (const auto& a : args) s += "[" + a + "] ";
  return s;
}

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A thousand one-page files, ten A4 then ten A3 and so on: fifty runs of each format.
// Every command with its default workers needs no more than 16 open files: the inputs
// are opened in turn and an output waiting to be finished holds none.
TEST(ResourcesTest, AThousandInputsWithAtMost16OpenFiles) {
  if (programIsWindows()) GTEST_SKIP() << "open-file limits are POSIX";
  TempDir dir;
  TempDir temp;
  writeFile(dir / "settings.json", kSettings);
  fs::create_directories(dir / "in");
  for (int i = 0; i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "in/p%04d.pdf", i);
    ASSERT_TRUE(pdf::testing::WritePdf(Pages({Page(i / 10 % 2 == 0 ? kA4 : kA3)}), (dir / name).string()));
  }
  struct Case {
    std::vector<std::string> args;
    std::string output;  // a folder of outputs or one file
    long long want;      // files in that folder, or pages of that file
  };
  const std::vector<Case> cases = {
      {{"report", "-o", "report"}, "report.csv", -1},
      {{"split-ranges", "-b", "ranges/x"}, "ranges", 100 + 1},  // the runs and the report
      {{"split-formats", "-b", "formats/x"}, "formats", 2 + 1},
      {{"join", "-o", "joined"}, "joined.pdf", 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joinArgs(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-c", "settings.json", "in"});
    RunResult r = runProgram(programPath(), args, dir.path(),
                             RunOptions{{"TMPDIR=" + temp.path().string()}, 16, 0});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path out = dir / c.output;
    if (c.want < 0) {
      EXPECT_TRUE(fs::exists(out));
    } else if (fs::is_directory(out)) {
      EXPECT_EQ(static_cast<long long>(filesIn(out).size()), c.want);
    } else {
      EXPECT_EQ(pdf::testing::QpdfPageCount(out.string()), c.want);
    }
    EXPECT_EQ(filesIn(temp.path()), std::vector<std::string>{});
  }
  // 1,000 records plus the header and the totals.
  const std::string csv = readFile(dir / "report.csv");
  EXPECT_GE(std::count(csv.begin(), csv.end(), '\n'), 1001) << csv.substr(0, 200);
}

// A target that takes no bytes: exit 1 with one error line, and a previous file of that
// name as it was.
TEST(ResourcesTest, UnwritableTargetsFailAndKeepThePreviousFile) {
  if (programIsWindows()) GTEST_SKIP() << "devices and size limits are POSIX";
  struct Case {
    std::string name;
    std::vector<std::string> args;
    long fileSizeLimit;      // 0: none
    std::string previous;    // a file the run must leave as it was ("" none)
  };
  const std::vector<Case> cases = {
      {"report to a full device", {"report", "-o", "/dev/full"}, 0, ""},
      {"json report to a full device", {"report", "-f", "json", "-o", "/dev/full"}, 0, ""},
      {"join to a full device", {"join", "-o", "/dev/full"}, 0, ""},
      {"split report to a full device", {"split-formats", "-b", "sf/x", "-o", "/dev/full"}, 0, ""},
      // A file-size limit (`ulimit -f`) fails writes as a full disk does; its signal
      // (SIGXFSZ) once ended the program, leaving its temporary files behind.
      {"join on a full disk", {"join", "-o", "joined"}, 4096, "joined.pdf"},
      {"join -nb on a full disk", {"join", "-nb", "-o", "joined"}, 4096, "joined.pdf"},
      {"report on a full disk", {"report", "-o", "report"}, 300, "report.csv"},
      {"json report on a full disk", {"report", "-f", "json", "-o", "report"}, 300, "report.json"},
      {"split-formats on a full disk", {"split-formats", "-b", "x"}, 4096, "x A4 (60 pg.).pdf"},
      {"split-ranges on a full disk", {"split-ranges", "-b", "x"}, 4096, "x pages 0001-0030 A4 (30 pg.).pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir temp;
    writeFile(dir / "settings.json", kSettings);
    std::vector<pdf::testing::Node> pages;
    for (int i = 0; i < 60; ++i) pages.push_back(Page(i < 30 ? kA4 : kA3));
    for (const char* name : {"a.pdf", "b.pdf"}) {
      ASSERT_TRUE(pdf::testing::WritePdf(Pages(pages), (dir / name).string()));
    }
    if (!c.previous.empty()) writeFile(dir / c.previous, "previous");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-c", "settings.json", "a.pdf", "b.pdf"});
    RunResult r = runProgram(programPath(), args, dir.path(),
                             RunOptions{{"TMPDIR=" + temp.path().string()}, 0, c.fileSizeLimit});
    EXPECT_EQ(r.status, 1) << r.err;
    // One error line, the last (a split says what it will do first); a file-size limit
    // reads as the system words it.
    const size_t at = r.err.rfind('\n', r.err.size() - 2);
    const std::string last = r.err.substr(at == std::string::npos ? 0 : at + 1);
    EXPECT_TRUE(last.starts_with("error: ")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), at == std::string::npos ? 1 : 2) << r.err;
    EXPECT_NE(last.find(c.fileSizeLimit > 0 ? "file too large" : "no space left on device"),
              std::string::npos)
        << r.err;
    if (!c.previous.empty()) {
      EXPECT_EQ(readFile(dir / c.previous), "previous");
    }
    for (const std::string& name : filesIn(dir.path())) EXPECT_FALSE(name.ends_with(".tmp")) << name;
    EXPECT_EQ(filesIn(temp.path()), std::vector<std::string>{});
  }
}

// Errors about an output name it in double quotes, whether it cannot be created, written
// or renamed into place, devices included.
TEST(ResourcesTest, OutputErrorsNameTheOutput) {
  if (programIsWindows()) GTEST_SKIP() << "devices are POSIX";
  struct Case {
    std::vector<std::string> args;
    std::string want;  // the error line
  };
  const std::string missing = "create \"no/such/dir/x.pdf\": no such file or directory";
  const std::string full = "write \"/dev/full\": no space left on device";
  const std::vector<Case> cases = {
      {{"join", "-nb", "-o", "no/such/dir/x.pdf", "a.pdf"}, "merge input files: " + missing},
      {{"join", "-nb", "-o", "no/such/dir/x.pdf", "a.pdf", "b.pdf"}, "merge input files: " + missing},
      {{"join", "-o", "no/such/dir/x.pdf", "a.pdf", "b.pdf"}, "add bookmarks: " + missing},
      {{"join", "-nb", "-o", "/dev/full", "a.pdf", "b.pdf"}, "merge input files: " + full},
      {{"join", "-o", "/dev/full", "a.pdf"}, "add bookmarks: " + full},
      {{"join", "-o", "/dev/full", "a.pdf", "b.pdf"}, "add bookmarks: " + full},
      // A folder where the output goes.
      {{"join", "-o", "dir.pdf", "a.pdf", "b.pdf"},
       "add bookmarks: open \"dir.pdf\": is a directory"},
  };
  TempDir dir;
  writeFile(dir / "settings.json", kSettings);
  fs::create_directories(dir / "dir.pdf");
  for (const char* name : {"a.pdf", "b.pdf"}) {
    ASSERT_TRUE(pdf::testing::WritePdf(Pages({Page(kA4), Page(kA3)}), (dir / name).string()));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(joinArgs(c.args));
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, {"-c", "settings.json"});
    RunResult r = run(args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: " + c.want + "\n");
    for (const std::string& name : filesIn(dir.path())) EXPECT_FALSE(name.ends_with(".tmp")) << name;
  }
}

/// A file system of 1 MB mounted on a fresh folder for the life of the object, when the
/// process may mount one (as root); `why` says why not otherwise.
class SmallFileSystem {
 public:
  SmallFileSystem() {
    if (::geteuid() != 0) {
      why_ = "mounting a 1 MB file system needs root";
      return;
    }
    if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
      why_ = std::string("cannot mount a 1 MB tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount(dir_.path().c_str());
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const fs::path& path() const { return dir_.path(); }

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string why_;
};

// The split's temporary merged file of two inputs fills a 1 MB temporary folder: the merge
// ends at the first failed write with the system's reason, naming the temporary file, and
// the folder is left empty (it was once read back as a damaged file).
TEST(ResourcesTest, FullTemporaryFolderEndsTheMerge) {
  if (programIsWindows()) GTEST_SKIP() << "mounting is POSIX";
  SmallFileSystem temp;
  if (!temp.mounted()) GTEST_SKIP() << temp.why();
  TempDir dir;
  writeFile(dir / "settings.json", kSettings);
  // Two inputs of some 700 KB each: their merge does not fit.
  std::vector<pdf::testing::Node> pages;
  for (int i = 0; i < 70; ++i) {
    pages.push_back(Page(i < 35 ? kA4 : kA3));
    pages.back().Text = std::string(10000, 'x');
  }
  for (const char* name : {"a.pdf", "b.pdf"}) {
    ASSERT_TRUE(pdf::testing::WritePdf(Pages(pages), (dir / name).string()));
  }
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"split-ranges"}, {"split-formats"}}) {
    SCOPED_TRACE(command[0]);
    std::vector<std::string> args = command;
    args.insert(args.end(), {"-c", "settings.json", "a.pdf", "b.pdf"});
    RunResult r = runProgram(programPath(), args, dir.path(),
                             RunOptions{{"TMPDIR=" + temp.path().string()}, 0, 0});
    EXPECT_EQ(r.status, 1) << describeEnd(r);
    const std::string head = "error: merge input files: write \"" + temp.path().string() + "/sheetsort-merged-";
    const std::string tail = ".pdf\": no space left on device\n";
    EXPECT_TRUE(r.err.starts_with(head) && r.err.ends_with(tail) &&
                r.err.find('\n') == r.err.size() - 1)
        << r.err;
    EXPECT_EQ(filesIn(temp.path()), std::vector<std::string>{});
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"a.pdf", "b.pdf", "settings.json"}));
  }
  // The join merges in memory and writes only its output: a full temporary folder is no
  // obstacle.
  RunResult r = runProgram(programPath(), {"join", "-c", "settings.json", "a.pdf", "b.pdf"},
                           dir.path(), RunOptions{{"TMPDIR=" + temp.path().string()}, 0, 0});
  EXPECT_EQ(r.status, 0) << describeEnd(r);
  EXPECT_EQ(pdf::testing::QpdfPageCount((dir / "_join.pdf").string()), 140);
  EXPECT_EQ(filesIn(temp.path()), std::vector<std::string>{});
}

TEST(ResourcesTest, ReadOnlyFolderFailsAndKeepsThePreviousPdf) {
  if (programIsWindows()) GTEST_SKIP() << "POSIX permissions";
  // Permission bits do not stop the superuser (as in CI's containers).
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, which writes into read-only folders";
  TempDir dir;
  writeFile(dir / "settings.json", kSettings);
  ASSERT_TRUE(pdf::testing::WritePdf(Pages({Page(kA4)}), (dir / "a.pdf").string()));
  writeFile(dir / "ro/joined.pdf", "previous");
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"join", "-o", "ro/joined"}, {"report", "-o", "ro/report"},
        {"split-formats", "-b", "ro/x"}}) {
    SCOPED_TRACE(joinArgs(args));
    std::vector<std::string> all = args;
    all.insert(all.end(), {"-c", "settings.json", "a.pdf"});
    RunResult r = run(all, dir.path());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("error: ")) << r.err;
    EXPECT_NE(r.err.find("ermission denied"), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(dir / "ro"), std::vector<std::string>{"joined.pdf"});
    EXPECT_EQ(readFile(dir / "ro/joined.pdf"), "previous");
  }
  fs::permissions(dir / "ro", fs::perms::owner_all);
}

// Ten thousand formats load, and the last is found: only it fits an A4 page.
TEST(ResourcesTest, TenThousandFormatsLoadAndTheLastMatches) {
  TempDir dir;
  std::string settings = R"({"formats":[)";
  for (int i = 0; i < 9999; ++i) {
    settings += R"({"name":"F)" + std::to_string(i) + R"(","h":)" + std::to_string(1000 + i) + R"(,"w":900},)";
  }
  settings += R"({"name":"LastA4","h":297,"w":210}]})";
  writeFile(dir / "settings.json", settings);
  ASSERT_TRUE(pdf::testing::WritePdf(Pages({Page(kA4)}), (dir / "a.pdf").string()));
  RunResult r = run({"report", "-c", "settings.json", "-f", "json", "-o", "r", "a.pdf"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(readFile(dir / "r.json").find("\"LastA4\""), std::string::npos) << readFile(dir / "r.json");
}

// A settings file of 100 MB, generated here: it loads, or fails with "parse config"; it
// never brings the program down.
TEST(ResourcesTest, HundredMegabyteSettingsLoadOrFailCleanly) {
  TempDir dir;
  ASSERT_TRUE(pdf::testing::WritePdf(Pages({Page(kA4)}), (dir / "a.pdf").string()));
  constexpr size_t kSize = 100u << 20;
  struct Case {
    std::string name;
    std::string head, unit, tail;
  };
  const std::vector<Case> cases = {
      {"many formats", R"({"formats":[)", R"({"name":"X","h":1000,"w":900},)",
       R"({"name":"A4","h":297,"w":210}]})"},
      {"one long name", R"({"smallFmtName":")", "abcdefghij", R"("})"},
      {"deep nesting", R"({"unknown":)", "[", "]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::ofstream out(dir / "big.json", std::ios::binary | std::ios::trunc);
      out << c.head;
      std::string block;
      while (block.size() < (1u << 20)) block += c.unit;
      for (size_t written = 0; written < kSize; written += block.size()) out << block;
      out << c.tail;
    }
    RunResult r = run({"report", "-c", "big.json", "-o", "r", "a.pdf"}, dir.path());
    if (r.status == 0) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(r.err.starts_with("error: parse config \"big.json\": ")) << r.err.substr(0, 300);
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 300);
    }
    EXPECT_EQ(r.signal, 0);
  }
}

}  // namespace
}  // namespace resources_e2e_test
}  // namespace e2e
