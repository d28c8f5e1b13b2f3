#include "base/path.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace base {
namespace path_test {
namespace {

struct Case {
  std::string_view in;
  std::string_view want;
};

#ifndef _WIN32

TEST(PathTest, CleanRemovesDotsDoubledAndTrailingSeparators) {
  const Case cases[] = {
      // Already clean.
      {"abc", "abc"},
      {"a/b/c", "a/b/c"},
      {".", "."},
      {"..", ".."},
      {"../../abc", "../../abc"},
      {"/abc", "/abc"},
      {"/", "/"},
      // Empty means the current folder.
      {"", "."},
      // Trailing and doubled separators.
      {"abc/def/", "abc/def"},
      {"./", "."},
      {"../../", "../.."},
      {"abc//def//ghi", "abc/def/ghi"},
      {"//abc", "/abc"},
      {"///abc//", "/abc"},
      // "." elements.
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"./docs", "docs"},
      // ".." elements cancel the element before them, but never the root.
      {"abc/def/ghi/../jkl", "abc/def/jkl"},
      {"abc/def/../ghi/../jkl", "abc/jkl"},
      {"abc/def/../..", "."},
      {"/abc/def/../..", "/"},
      {"abc/def/../../..", ".."},
      {"/abc/def/../../..", "/"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"/../abc", "/abc"},
      {"abc/../../././../def", "../../def"},
      // A backslash is an ordinary character of a name here.
      {"a\\..\\b", "a\\..\\b"},
      {"a\\b/../c", "c"},
      {"docs\\", "docs\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Clean(c.in), c.want);
  }
}

TEST(PathTest, JoinSkipsEmptyElementsAndCleans) {
  struct JoinCase {
    std::string_view a, b, want;
  };
  const JoinCase cases[] = {
      {"", "", ""},
      {"a", "", "a"},
      {"", "b", "b"},
      {"a", "b", "a/b"},
      {"a/", "b", "a/b"},
      {"/", "a", "/a"},
      {"./docs", "a.pdf", "docs/a.pdf"},
      {".", "a.pdf", "a.pdf"},
      {"docs", "../x.pdf", "x.pdf"},
      {"out\\", "r.csv", "out\\/r.csv"},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " + " + std::string(c.b));
    EXPECT_EQ(Join(c.a, c.b), c.want);
  }
  EXPECT_EQ(Join({"a", "", "b", "c.pdf"}), "a/b/c.pdf");
}

TEST(PathTest, SplitKeepsTheSeparatorWithTheFolder) {
  struct SplitCase {
    std::string_view in, dir, file;
  };
  const SplitCase cases[] = {
      {"a/b", "a/", "b"},
      {"a/b/", "a/b/", ""},
      {"a", "", "a"},
      {"/", "/", ""},
      {"/x.pdf", "/", "x.pdf"},
      {"a\\b", "", "a\\b"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.in);
    SplitPath got = Split(c.in);
    EXPECT_EQ(got.dir, c.dir);
    EXPECT_EQ(got.file, c.file);
  }
}

TEST(PathTest, DirDropsTheLastElement) {
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"/.", "/"},
      {"/", "/"},
      {"////", "/"},
      {"/foo", "/"},
      {"x/", "x"},
      {"abc", "."},
      {"abc/def", "abc"},
      {"a/b/c.x", "a/b"},
      {"./r.csv", "."},
      {"reports//r.json", "reports"},
      {"r\\list.csv", "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Dir(c.in), c.want);
  }
}

TEST(PathTest, BaseIsTheLastElement) {
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"/.", "."},
      {"/", "/"},
      {"////", "/"},
      {"x/", "x"},
      {"abc", "abc"},
      {"abc/def", "def"},
      {"a/b/c.", "c."},
      {"a/b/.x", ".x"},
      {"a\\b", "a\\b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Base(c.in), c.want);
  }
}

TEST(PathTest, OnlySlashSeparatesButBothCountWhereAsked) {
  EXPECT_TRUE(IsPathSeparator('/'));
  EXPECT_FALSE(IsPathSeparator('\\'));
  EXPECT_EQ(VolumeNameLength("C:\\jobs"), 0u);
  EXPECT_EQ(VolumeNameLength("\\\\.\\C:\\jobs"), 0u);
  EXPECT_FALSE(IsDevicePath("//./x"));
  EXPECT_EQ(ToPlatformSeparators("out\\sub/x"), "out/sub/x");
}

#else

// On Windows both "/" and "\" separate, results use "\", and a drive letter ("C:") or a
// network share ("\\host\share") is the volume that cleaning and splitting keep whole.

TEST(PathTest, CleanRemovesDotsDoubledAndTrailingSeparators) {
  const Case cases[] = {
      // Already clean, and the same with "/" turned into "\".
      {"abc", "abc"},
      {"a\\b\\c", "a\\b\\c"},
      {"a/b/c", "a\\b\\c"},
      {".", "."},
      {"..", ".."},
      {"../../abc", "..\\..\\abc"},
      {"\\abc", "\\abc"},
      {"/abc", "\\abc"},
      {"\\", "\\"},
      {"/", "\\"},
      {"", "."},
      // Trailing and doubled separators of either kind.
      {"abc\\def\\", "abc\\def"},
      {"abc/def/", "abc\\def"},
      {".\\", "."},
      {"..\\..\\", "..\\.."},
      {"abc\\\\def//ghi", "abc\\def\\ghi"},
      {"abc/\\def", "abc\\def"},
      // "." and ".." elements.
      {"abc\\.\\def", "abc\\def"},
      {".\\docs", "docs"},
      {"abc\\def\\ghi\\..\\jkl", "abc\\def\\jkl"},
      {"abc/def\\..", "abc"},
      {"abc\\def\\..\\..", "."},
      {"abc\\def\\..\\..\\..", ".."},
      {"\\abc\\def\\..\\..\\..", "\\"},
      // Drive letters: "C:" alone is the current folder of that drive.
      {"c:", "c:."},
      {"C:.", "C:."},
      {"c:\\", "c:\\"},
      {"c:/", "c:\\"},
      {"C:\\scans\\a.pdf", "C:\\scans\\a.pdf"},
      {"c:/abc/def", "c:\\abc\\def"},
      {"c:\\abc\\..\\..\\.\\", "c:\\"},
      {"c:\\..\\abc", "c:\\abc"},
      {"C:a.pdf", "C:a.pdf"},
      {"c:abc\\..\\..\\def", "c:..\\def"},
      {"c:\\b:\\..\\..\\..\\d", "c:\\d"},
      // Network shares: ".." never climbs above the share.
      {"\\\\host\\share", "\\\\host\\share"},
      {"//host/share", "\\\\host\\share"},
      {"\\\\host\\share\\", "\\\\host\\share\\"},
      {"\\\\host\\share\\x\\..", "\\\\host\\share\\"},
      {"\\\\host\\share\\foo\\..\\..\\..\\bar", "\\\\host\\share\\bar"},
      {"//host/share/x//y/", "\\\\host\\share\\x\\y"},
      // Two separators without a host and share are only a root.
      {"\\\\..\\..\\a", "\\a"},
      {"\\\\i\\..\\c$", "\\c$"},
      {"//../../a", "\\a"},
      // Device paths keep their prefix and device whole: "." and "?" there are no elements.
      {"\\\\.\\C:\\orders", "\\\\.\\C:\\orders"},
      {"\\\\.\\C:\\orders\\.\\x\\..\\a.pdf", "\\\\.\\C:\\orders\\a.pdf"},
      {"//./C:/orders/", "\\\\.\\C:\\orders"},
      {"\\\\.\\C:\\..\\..", "\\\\.\\C:\\"},
      {"\\\\.\\C:", "\\\\.\\C:"},
      {"\\\\?\\C:\\orders\\\\a.pdf", "\\\\?\\C:\\orders\\a.pdf"},
      {"\\\\?\\UNC\\host\\share\\x\\..\\..", "\\\\?\\UNC\\host\\share\\"},
      // An element with a colon never becomes a drive by cleaning.
      {"a/../c:", ".\\c:"},
      {"a\\..\\c:\\a", ".\\c:\\a"},
      {"a/../../c:", "..\\c:"},
      {".\\c:", ".\\c:"},
      {"foo:bar", "foo:bar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Clean(c.in), c.want);
  }
}

TEST(PathTest, JoinSkipsEmptyElementsAndCleans) {
  struct JoinCase {
    std::string_view a, b, want;
  };
  const JoinCase cases[] = {
      {"", "", ""},
      {"a", "", "a"},
      {"", "b", "b"},
      {"a", "b", "a\\b"},
      {"a\\", "b", "a\\b"},
      {"a/", "b", "a\\b"},
      {"\\", "a", "\\a"},
      {".\\docs", "a.pdf", "docs\\a.pdf"},
      {"./docs", "a.pdf", "docs\\a.pdf"},
      {".", "a.pdf", "a.pdf"},
      {"docs", "..\\x.pdf", "x.pdf"},
      {"out\\", "r.csv", "out\\r.csv"},
      {"C:\\", "jobs", "C:\\jobs"},
      {"C:\\jobs\\", "", "C:\\jobs"},
      {"C:", "", "C:."},
      {"C:.", "a.pdf", "C:a.pdf"},
      {"C:a", "b", "C:a\\b"},
      {"C:", "\\a", "C:\\a"},
      // A bare drive keeps the next element relative to the drive's current folder.
      {"C:", "a.pdf", "C:a.pdf"},
      {"C:", "a\\b", "C:a\\b"},
      // A root and plain elements never make a network share.
      {"\\", "host\\share", "\\host\\share"},
      {"/", "a/b", "\\a\\b"},
      {"\\\\host\\share", "x.pdf", "\\\\host\\share\\x.pdf"},
      {"//host/share", "a/b", "\\\\host\\share\\a\\b"},
      {"\\\\.\\C:\\orders", "a.pdf", "\\\\.\\C:\\orders\\a.pdf"},
      {"\\\\.\\C:\\", "orders", "\\\\.\\C:\\orders"},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " + " + std::string(c.b));
    EXPECT_EQ(Join(c.a, c.b), c.want);
  }
  EXPECT_EQ(Join({"a", "", "b", "c.pdf"}), "a\\b\\c.pdf");
  EXPECT_EQ(Join({"\\", "a", "b"}), "\\a\\b");
  EXPECT_EQ(Join({"C:", "", "b"}), "C:b");
}

TEST(PathTest, SplitKeepsTheSeparatorWithTheFolder) {
  struct SplitCase {
    std::string_view in, dir, file;
  };
  const SplitCase cases[] = {
      {"a\\b", "a\\", "b"},
      {"a/b", "a/", "b"},
      {"a\\b\\", "a\\b\\", ""},
      {"a", "", "a"},
      {"\\", "\\", ""},
      {"c:", "c:", ""},
      {"c:/", "c:/", ""},
      {"C:a.pdf", "C:", "a.pdf"},
      {"C:\\scans\\a.pdf", "C:\\scans\\", "a.pdf"},
      {"\\\\host\\share", "\\\\host\\share", ""},
      {"//host/share/", "//host/share/", ""},
      {"\\\\host\\share\\x", "\\\\host\\share\\", "x"},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.in);
    SplitPath got = Split(c.in);
    EXPECT_EQ(got.dir, c.dir);
    EXPECT_EQ(got.file, c.file);
  }
}

TEST(PathTest, DirDropsTheLastElement) {
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"\\.", "\\"},
      {"/", "\\"},
      {"\\\\\\", "\\"},
      {"\\foo", "\\"},
      {"x\\", "x"},
      {"x/", "x"},
      {"abc", "."},
      {"a\\b\\c.x", "a\\b"},
      {"a/b\\c.x", "a\\b"},
      {".\\r.csv", "."},
      {"reports\\\\r.json", "reports"},
      {"c:\\", "c:\\"},
      {"c:.", "c:."},
      {"C:a.pdf", "C:."},
      {"c:a\\b", "c:a"},
      {"C:\\jobs.2024\\out", "C:\\jobs.2024"},
      {"C:/scans/a.pdf", "C:\\scans"},
      {"\\\\host\\share", "\\\\host\\share"},
      {"\\\\host\\share\\", "\\\\host\\share\\"},
      {"\\\\host\\share\\x", "\\\\host\\share\\"},
      {"\\\\host\\share\\a\\b", "\\\\host\\share\\a"},
      {"//host/share/x", "\\\\host\\share\\"},
      {"//host/share", "\\\\host\\share"},
      {"\\\\.\\C:\\orders\\a.pdf", "\\\\.\\C:\\orders"},
      {"\\\\.\\C:\\a.pdf", "\\\\.\\C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Dir(c.in), c.want);
  }
}

TEST(PathTest, BaseIsTheLastElement) {
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"\\.", "."},
      {"\\", "\\"},
      {"////", "\\"},
      {"x\\", "x"},
      {"x/", "x"},
      {"abc\\def", "def"},
      {"a/b\\c.", "c."},
      {"C:\\jobs\\", "jobs"},
      {"c:\\", "\\"},
      {"c:.", "."},
      {"C:a.pdf", "a.pdf"},
      {"c:a\\b", "b"},
      {"\\\\host\\share", "\\"},
      {"\\\\host\\share\\", "\\"},
      {"\\\\host\\share\\a", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Base(c.in), c.want);
  }
}

TEST(PathTest, BothSeparatorsSeparateAndVolumesAreDrivesAndShares) {
  EXPECT_TRUE(IsPathSeparator('/'));
  EXPECT_TRUE(IsPathSeparator('\\'));
  EXPECT_FALSE(IsPathSeparator(':'));
  struct VolumeCase {
    std::string_view in;
    std::size_t want;
  };
  const VolumeCase cases[] = {
      {"", 0},
      {"C:", 2},
      {"c:\\jobs", 2},
      {"C:a.pdf", 2},
      {"z:/x", 2},
      {"\\\\host\\share", 12},
      {"//host/share/x", 12},
      {"\\\\host\\share\\\\x", 12},
      {"\\x", 0},
      {"docs\\a.pdf", 0},
      {"\\\\..\\..\\a", 0},
      {"\\\\\\host\\share", 0},
      // Device paths: the prefix and the device, or the share after "UNC".
      {"\\\\.\\C:\\orders", 6},
      {"\\\\.\\C:", 6},
      {"//./c:/x", 6},
      {"\\\\?\\C:\\orders", 6},
      {"\\\\?\\Volume{1}\\x", 13},
      {"\\\\.\\pipe\\name", 8},
      {"\\\\?\\UNC\\host\\share\\x", 18},
      {"\\\\?\\unc\\host\\share", 18},
      {"\\\\?\\UNC\\host", 7},
      {"\\\\.\\", 4},
  };
  for (const VolumeCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(VolumeNameLength(c.in), c.want);
  }
  EXPECT_EQ(ToPlatformSeparators("out\\sub/x"), "out\\sub\\x");
  EXPECT_TRUE(IsDevicePath("\\\\.\\C:"));
  EXPECT_TRUE(IsDevicePath("\\\\?\\C:\\x"));
  EXPECT_FALSE(IsDevicePath("\\\\host\\share"));
  EXPECT_FALSE(IsDevicePath("\\\\..\\x"));
}

TEST(PathTest, ExtendedPathTakesAbsolutePathsPastTheLengthLimit) {
  const Case cases[] = {
      {"C:\\orders\\a.pdf", "\\\\?\\C:\\orders\\a.pdf"},
      {"c:\\", "\\\\?\\c:\\"},
      // The extended form turns off the system's cleaning: it is done here.
      {"C:/orders/sub/a.pdf", "\\\\?\\C:\\orders\\sub\\a.pdf"},
      {"C:\\orders\\.\\old\\..\\a.pdf", "\\\\?\\C:\\orders\\a.pdf"},
      {"C:\\orders\\\\a.pdf", "\\\\?\\C:\\orders\\a.pdf"},
      {"C:\\..\\orders\\", "\\\\?\\C:\\orders"},
      // Network shares.
      {"\\\\server\\share\\orders\\a.pdf", "\\\\?\\UNC\\server\\share\\orders\\a.pdf"},
      {"//server/share/orders/../a.pdf", "\\\\?\\UNC\\server\\share\\a.pdf"},
      {"\\\\server\\share", "\\\\?\\UNC\\server\\share"},
      // Already extended, and other device paths: as written.
      {"\\\\?\\C:\\orders\\a.pdf", "\\\\?\\C:\\orders\\a.pdf"},
      {"\\\\?\\UNC\\server\\share\\a.pdf", "\\\\?\\UNC\\server\\share\\a.pdf"},
      {"\\\\.\\C:\\orders\\a.pdf", "\\\\.\\C:\\orders\\a.pdf"},
      // Relative to a current folder or drive: the system resolves those itself.
      {"orders\\a.pdf", "orders\\a.pdf"},
      {"..\\a.pdf", "..\\a.pdf"},
      {"\\orders\\a.pdf", "\\orders\\a.pdf"},
      {"C:orders\\a.pdf", "C:orders\\a.pdf"},
      {"C:", "C:"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ExtendedPath(c.in), c.want);
  }
}

#endif

TEST(PathTest, LabelHonoursBothSeparators) {
  const Case cases[] = {
      {"scans/a.pdf", "a.pdf"},
      {"scans\\a.pdf", "a.pdf"},
      {"C:\\scans\\a.pdf", "a.pdf"},
      {"\\\\host\\share\\x", "x"},
      {"a.pdf", "a.pdf"},
      {"dir/", ""},
      {"C:\\", ""},
#ifdef _WIN32
      // The drive letter is the volume, not part of the name.
      {"C:a.pdf", "a.pdf"},
      {"C:.", "."},
      {"\\\\host\\share", ""},
#else
      // A colon is an ordinary character of a name here.
      {"C:a.pdf", "C:a.pdf"},
      {"C:.", "C:."},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Label(c.in), c.want);
  }
}

// Windows stores "dir " as "dir" and "list." as "list": a folder created from one text and
// written to through the other must be the same folder.
TEST(NameRuleTest, WindowsStoresElementsWithoutTrailingBlanksAndDots) {
  struct RuleCase {
    std::string_view in;
    std::string_view windows;  // the exact rule keeps every text as written
  };
  const RuleCase cases[] = {
      {"dir \\ord", "dir\\ord"},
      {"out. /sub . /x", "out/sub/x"},
      {"a/b", "a/b"},
      {"list.", "list"},
      {"list .. . ", "list"},
      {"r.json", "r.json"},
      {" lead", " lead"},
      {"./x", "./x"},
      {"../..\\x", "../..\\x"},
      {"...", "..."},
      {"a/ ./b", "a/ ./b"},
      {"C:\\jobs.\\x", "C:\\jobs\\x"},
      {"\\\\?\\C:\\dir \\x", "\\\\?\\C:\\dir \\x"},
      {"dir/", "dir/"},
      {"", ""},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(StoredPath(c.in, NameRule::kWindows), c.windows);
    EXPECT_EQ(StoredPath(c.in, NameRule::kExact), c.in);
  }
  EXPECT_EQ(StoredName("ord. ", NameRule::kWindows), "ord");
  EXPECT_EQ(StoredName("ord. ", NameRule::kExact), "ord. ");
}

TEST(NameRuleTest, WindowsTakesNamesThatDifferInLetterCaseForOneFile) {
  struct KeyCase {
    std::string_view a, b;
    bool oneOnWindows;
  };
  const KeyCase cases[] = {
      {"x A4 (1 pg.).pdf", "x a4 (1 pg.).pdf", true},
      {"Формат А4.pdf", "формат а4.pdf", true},
      {"x Q_ (1 pg.).pdf", "X q_ (1 PG.).PDF", true},
      {"list", "list. ", true},
      {"A4.pdf", "A4 .pdf", false},
      {"A4.pdf", "A5.pdf", false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + std::string(c.b));
    EXPECT_EQ(NameKey(c.a, NameRule::kWindows) == NameKey(c.b, NameRule::kWindows), c.oneOnWindows);
    EXPECT_FALSE(NameKey(c.a, NameRule::kExact) == NameKey(c.b, NameRule::kExact));
  }
}

// Windows sends what is written to a file named like a device to that device, whatever
// the extension: the names are known in any letter case, with the blanks before the first
// dot ignored; names that only begin like a device are files.
TEST(NameRuleTest, WindowsTakesDeviceNamesWhateverTheExtension) {
  struct DeviceCase {
    std::string_view name;
    std::string_view device;  // under kWindows; the exact rule knows no device
  };
  const DeviceCase cases[] = {
      {"aux", "AUX"},        {"AUX.pdf", "AUX"},      {"Com1", "COM1"},
      {"lpt1.csv", "LPT1"},  {"con", "CON"},          {"prn.x.y", "PRN"},
      {"nul", "NUL"},        {"NUL.", "NUL"},         {"com0", "COM0"},
      {"LPT9 .txt", "LPT9"}, {"conin$", "CONIN$"},    {"CONOUT$.log", "CONOUT$"},
      {"aux1", ""},          {"auxiliary.pdf", ""},   {"com10", ""},
      {"com", ""},           {"lpt", ""},             {"x.aux", ""},
      {" aux", ""},          {"conin", ""},           {"nul_report.csv", ""},
      {"", ""},              {"comA", ""},            {"report.csv", ""},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DeviceName(c.name, NameRule::kWindows), c.device);
    EXPECT_EQ(DeviceName(c.name, NameRule::kExact), "");
  }
}

}  // namespace
}  // namespace path_test
}  // namespace base
