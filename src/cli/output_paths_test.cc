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
  EXPECT_EQ(outputFileFor("r. /list", "csv", NameRule::kWindows), "r/list.csv");
  EXPECT_EQ(outputFileFor("r. /list", "csv", NameRule::kExact), "r. /list.csv");
}

// Windows drops a name's trailing dots and blanks: "all." would be a PDF named "all",
// which Explorer does not open as one. The extension is decided on the name as stored.
TEST(OutputPathsTest, TrailingDotsAndBlanksGoBeforeTheExtensionIsDecidedOnWindows) {
  using base::NameRule;
  struct Case {
    std::string text;
    std::string windows;
    std::string exact;
  };
  const std::vector<Case> cases = {
      {"all.", "all.pdf", "all."},
      {"all . .", "all.pdf", "all . ."},
      {"r \\list.", "r\\list.pdf", "r \\list."},
      {"all.pdf.", "all.pdf", "all.pdf."},
      {"all.v2 ", "all.v2", "all.v2"},
      {"out. /all", "out/all.pdf", "out. /all.pdf"},
      {"..", "..", ".."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(outputFileFor(c.text, "pdf", NameRule::kWindows), c.windows);
    EXPECT_EQ(outputFileFor(c.text, "pdf", NameRule::kExact), c.exact);
  }
}

// An output named like a Windows device would go to a port with status 0 and no file:
// refused with one error naming the element, in the file name and in every folder part
// (of -o, and of a base name), except NUL alone as -o, which discards the output.
// Elsewhere these are ordinary names.
TEST(OutputPathsTest, WindowsDeviceNamesAreRefusedExceptNulAlone) {
  using base::NameRule;
  struct Case {
    std::string text;
    bool output;               ///< an -o value; otherwise a base name
    std::string windowsError;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {"aux", true, "output \"aux\": \"aux\" is the Windows device AUX, not a file"},
      {"COM1", true, "output \"COM1\": \"COM1\" is the Windows device COM1, not a file"},
      {"lpt1.csv", true, "output \"lpt1.csv\": \"lpt1.csv\" is the Windows device LPT1, not a file"},
      {"aux.pdf", true, "output \"aux.pdf\": \"aux.pdf\" is the Windows device AUX, not a file"},
      {"out\\aux\\x", true,
       "output \"out\\\\aux\\\\x\": \"aux\" is the Windows device AUX, not a folder"},
      {"out/Con.d/", true, "output \"out/Con.d/\": \"Con.d\" is the Windows device CON, not a file"},
      {"C:\\jobs\\prn\\r.csv", true,
       "output \"C:\\\\jobs\\\\prn\\\\r.csv\": \"prn\" is the Windows device PRN, not a folder"},
      {"NUL", true, ""},
      {" nul ", true, ""},
      {"NUL.csv", true, "output \"NUL.csv\": \"NUL.csv\" is the Windows device NUL, not a file"},
      {"out\\nul\\x", true,
       "output \"out\\\\nul\\\\x\": \"nul\" is the Windows device NUL, not a folder"},
      {"\\\\.\\COM1", true, ""},
      {"auxiliary\\com10.csv", true, ""},
      {"report", true, ""},
      // The base name: its folders, not the name that begins the outputs' names.
      {"out\\aux\\x", false,
       "base name \"out\\\\aux\\\\x\": \"aux\" is the Windows device AUX, not a folder"},
      {"lpt1/com2/ord", false,
       "base name \"lpt1/com2/ord\": \"lpt1\" is the Windows device LPT1, not a folder"},
      {"nul\\x", false, "base name \"nul\\\\x\": \"nul\" is the Windows device NUL, not a folder"},
      {"out/aux", false, ""},
      {"out/aux/", false, ""},
      {"aux", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto check = c.output ? checkOutputNotDevice : checkBaseNameNotDevice;
    auto windows = check(c.text, NameRule::kWindows);
    EXPECT_EQ(windows ? std::string() : windows.error().message, c.windowsError);
    EXPECT_TRUE(check(c.text, NameRule::kExact).has_value());
  }
}

}  // namespace
}  // namespace output_paths_test
}  // namespace cli
