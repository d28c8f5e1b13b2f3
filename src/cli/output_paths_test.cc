#include "cli/output_paths.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/path.h"

namespace cli {
namespace output_paths_test {
namespace {

TEST(OutputPathsTest, EnsureOutputExtAddsOnlyWhereTheNameHasNoExtension) {
  struct Case {
    std::string_view path, ext, want;
  };
  const Case cases[] = {
      {"out", "csv", "out.csv"},
      {"out", "json", "out.json"},
      {"out", ".pdf", "out.pdf"},
      {"  out  ", " csv ", "out.csv"},
      {"out.txt", "json", "out.txt"},
      {"out.", "csv", "out."},
      {".hidden", "csv", ".hidden"},
      {"C:\\jobs.2024\\out", "csv", "C:\\jobs.2024\\out.csv"},
      {"C:\\jobs.2024\\out.", "csv", "C:\\jobs.2024\\out."},
      {"C:out", "csv", "C:out.csv"},
      {"\\\\srv\\jobs.2024\\out", "csv", "\\\\srv\\jobs.2024\\out.csv"},
      {"jobs.2024/out", "csv", "jobs.2024/out.csv"},
      {"jobs.2024/out.CSV", "json", "jobs.2024/out.CSV"},
      {"r\\list", "csv", "r\\list.csv"},
      {"dir/", "pdf", "dir/.pdf"},
      {"", "csv", ""},
      {"   ", "csv", ""},
      {" out ", "", "out"},
      {" out ", "  ", "out"},
      {"out", ".", "out"},
      {"out", "..csv", "out..csv"},
      {"отчёт", "csv", "отчёт.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " + " + std::string(c.ext));
    EXPECT_EQ(ensureOutputExt(c.path, c.ext), c.want);
  }
}

#ifndef _WIN32
TEST(OutputPathsTest, OutputFileForKeepsADeviceAsItIs) {
  struct Case {
    std::string_view path, ext, want;
  };
  // Without the device kept, "-o /dev/full" would write a file /dev/full.csv (as root).
  const Case cases[] = {
      {"/dev/full", "csv", "/dev/full"},
      {" /dev/null ", "pdf", "/dev/null"},
      {"/dev", "pdf", "/dev.pdf"},  // a folder is no device
      {"/no-such-folder/report", "json", "/no-such-folder/report.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " + " + std::string(c.ext));
    EXPECT_EQ(outputFileFor(c.path, c.ext), c.want);
  }
}
#endif

TEST(OutputPathsTest, SplitBaseNameArgHonoursBothSeparators) {
  struct Case {
    std::string_view text, folder, name;
  };
  const Case cases[] = {
      {"order42", "", "order42"},
      {"  order42\t", "", "order42"},
      {"", "", ""},
      {" \t ", "", ""},
      {"out\\order42", "out", "order42"},
      {"out/order42", "out", "order42"},
      {".\\order42", "", "order42"},
      {"./order42", "", "order42"},
      {"a\\b/c\\order42", "a/b/c", "order42"},
      {"out//sub\\\\order42", "out/sub", "order42"},
      {"./out/../x/order42", "x", "order42"},
      {"/srv/jobs/order42", "/srv/jobs", "order42"},
      {"/order42", "/", "order42"},
      {"order.v2/run", "order.v2", "run"},
      // Trailing separators belong to the folder part; the name ignores them.
      {"out/order42/", "out/order42", "order42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BaseNameParts got = splitBaseNameArg(c.text);
    EXPECT_EQ(got.folder, base::ToPlatformSeparators(c.folder));
    EXPECT_EQ(got.name, c.name);
  }
}

TEST(OutputPathsTest, SplitBaseNameArgKnowsVolumeNamesOnlyOnWindows) {
  struct Case {
    std::string_view text, folder, name;
  };
  const Case cases[] = {
#ifdef _WIN32
      // "C:" alone is the current folder of drive C.
      {"C:order42", "C:.", "order42"},
      {"C:\\jobs\\order42", "C:\\jobs", "order42"},
      {"C:/jobs/order42", "C:\\jobs", "order42"},
      {"C:\\order42", "C:\\", "order42"},
      {"\\\\srv\\jobs\\order42", "\\\\srv\\jobs\\", "order42"},
      {"\\\\srv\\jobs\\run\\order42", "\\\\srv\\jobs\\run", "order42"},
#else
      // A colon is part of a name here, and two leading separators are a root.
      {"C:order42", "", "C:order42"},
      {"C:\\jobs\\order42", "C:/jobs", "order42"},
      {"C:/jobs/order42", "C:/jobs", "order42"},
      {"C:\\order42", "C:", "order42"},
      {"\\\\srv\\jobs\\order42", "/srv/jobs", "order42"},
      {"\\\\srv\\jobs\\run\\order42", "/srv/jobs/run", "order42"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BaseNameParts got = splitBaseNameArg(c.text);
    EXPECT_EQ(got.folder, c.folder);
    EXPECT_EQ(got.name, c.name);
  }
}

// Windows creates "dir \ord"'s folder as "dir" and would then fail to write into
// "dir \...": the folder created and the folder written must be one.
TEST(OutputPathsTest, FoldersAreWrittenAsWindowsStoresThem) {
  using base::NameRule;
  const std::string sep(1, base::kPathSeparator);
  struct Case {
    std::string text;
    std::string windowsFolder;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"dir \\ord", "dir", "ord"},
      {"out. /sub. ./x", "out" + sep + "sub", "x"},
      {"dir \\ord. ", "dir", "ord."},
      {"./x", "", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BaseNameParts windows = splitBaseNameArg(c.text, NameRule::kWindows);
    EXPECT_EQ(windows.folder, c.windowsFolder);
    EXPECT_EQ(windows.name, c.name);
  }
  EXPECT_EQ(splitBaseNameArg("out. /x", NameRule::kExact).folder, "out. ");
  EXPECT_EQ(outputFileFor("r \\list.", "csv", NameRule::kWindows), "r\\list");
  EXPECT_EQ(outputFileFor("r. /list", "csv", NameRule::kWindows), "r/list.csv");
  EXPECT_EQ(outputFileFor("r. /list", "csv", NameRule::kExact), "r. /list.csv");
}

}  // namespace
}  // namespace output_paths_test
}  // namespace cli
