/*
 * Checks split reports through WriteSplit alone, comparing whole files in a temporary folder with
 * the expected bytes. One sample report feeds the CSV, JSON and failure tests, so a change to it
 * has to be carried into each expected text. The failure tests first put an older report at the
 * path and then read it back, which shows that a failed write replaced nothing.
 */
#include "report/split_report.h"

#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/system_error.h"
#include "base/testing/temp_dir.h"
#include "base/text.h"

namespace report {
namespace split_report_test {
namespace {

using split::ItemReport;

// Ends each line with CR LF, the last one included, so an empty string in the list stands for the
// blank row before "items".
std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view l : lines) out.append(l).append("\r\n");
  return out;
}

// Two inputs, three produced files: a roll, an unmatched size with a fractional side, a
// Cyrillic base name.
split::Report rangesReport() {
  // The numbers agree with each other: 3, 1 and 8 pages make the total of 12. a.pdf is listed
  // twice on purpose, as the writers must keep order and duplicates.
  split::Report r;
  r.Mode = "split-ranges";
  r.SourceFiles = std::vector<std::string>{"a.pdf", "b.pdf", "a.pdf"};
  r.TotalPages = 12;
  r.TotalDurationMS = 850;
  // The pages and prices are the workbook's alone: the CSV and JSON forms leave them out.
  r.Items = {
      ItemReport{"merged pages 0001-0003 A4 (3 pg.).pdf", "A4", "Yes", 3, 210, 297, "", "",
                 "1-3", 22.5, 7.05, 0},
      ItemReport{"merged pages 0004-0004 A3 (1 pg.) roll 914.pdf", "A3", "Yes", 1, 297, 420, "914", "",
                 "4", 15, 5, 0},
      ItemReport{"Заказ pages 0005-0012 100x150 (8 pg.).pdf", "100x150", "No", 8, 12.5, 150.4, "", "",
                 "5-12", 54, 14.4, 0},
  };
  return r;
}

// Has no color column because no item in these reports sets Color. It must stay in step with the
// header that writeSplitCSV builds.
constexpr std::string_view kHeader = "output_file;format_name;std;page_count;width_mm;height_mm;roll";

// GoogleTest makes a new fixture object for each test, so each one gets its own folder and file
// names may repeat between tests.
class WriteSplitTest : public ::testing::Test {
 protected:
  base::testing::TempDir dir_;
};

TEST_F(WriteSplitTest, CsvByteForByte) {
  split::Report empty;
  empty.Mode = "split-formats";
  split::Report noList = empty;
  noList.SourceFiles.reset();
  struct Case {
    const char* label;
    split::Report report;
    std::string want;
  };
  // The \xC7\xE0\xEA\xE0\xE7 bytes are the Cyrillic word in Windows-1251. Sizes come out whole,
  // 12.5 as 12 and 150.4 as 150, and a row ending in a semicolon has an empty roll.
  const std::vector<Case> cases = {
      {"three items", rangesReport(),
       crlf({"sep=;", "mode;split-ranges", "source_files;a.pdf;b.pdf;a.pdf", "total_pages;12",
             "total_duration_ms;850", "", "items", kHeader,
             "merged pages 0001-0003 A4 (3 pg.).pdf;A4;Yes;3;210;297;",
             "merged pages 0004-0004 A3 (1 pg.) roll 914.pdf;A3;Yes;1;297;420;914",
             "\xC7\xE0\xEA\xE0\xE7 pages 0005-0012 100x150 (8 pg.).pdf;100x150;No;8;12;150;"})},
      {"no items, no source files, zero duration", empty,
       crlf({"sep=;", "mode;split-formats", "total_pages;0", "total_duration_ms;0", "", "items",
             kHeader})},
      {"absent source list", noList,
       crlf({"sep=;", "mode;split-formats", "total_pages;0", "total_duration_ms;0", "", "items",
             kHeader})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = dir_.File("split.csv");
    // Longer than any expected text here, so bytes left over from the old file would show in the
    // comparison.
    base::testing::WriteFile(path, std::string(5000, '#'));  // an older, longer report
    auto r = WriteSplit("csv", path, c.report);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(base::testing::ReadFile(path), c.want);
  }
}

// Unlike CSV, this form stays in UTF-8 and keeps fractions, 12.5 and 150.4, while whole sizes
// print without a decimal point. Only the second item has a "roll" key, as the others leave it
// empty.
TEST_F(WriteSplitTest, JsonByteForByte) {
  std::string path = dir_.File("split.json");
  ASSERT_TRUE(WriteSplit("json", path, rangesReport()).has_value());
  EXPECT_EQ(base::testing::ReadFile(path), R"({
  "mode": "split-ranges",
  "source_files": [
    "a.pdf",
    "b.pdf",
    "a.pdf"
  ],
  "total_pages": 12,
  "total_duration_ms": 850,
  "items": [
    {
      "output_file": "merged pages 0001-0003 A4 (3 pg.).pdf",
      "format_name": "A4",
      "std": "Yes",
      "page_count": 3,
      "width_mm": 210,
      "height_mm": 297
    },
    {
      "output_file": "merged pages 0004-0004 A3 (1 pg.) roll 914.pdf",
      "format_name": "A3",
      "std": "Yes",
      "page_count": 1,
      "width_mm": 297,
      "height_mm": 420,
      "roll": "914"
    },
    {
      "output_file": "Заказ pages 0005-0012 100x150 (8 pg.).pdf",
      "format_name": "100x150",
      "std": "No",
      "page_count": 8,
      "width_mm": 12.5,
      "height_mm": 150.4
    }
  ]
}
)");
  split::Report empty;
  empty.Mode = "split-formats";
  // Makes the list absent, which must read as null. The path is the one just written, so this
  // shorter report also has to replace a longer one completely.
  empty.SourceFiles.reset();
  ASSERT_TRUE(WriteSplit("json", path, empty).has_value());
  EXPECT_EQ(base::testing::ReadFile(path), R"({
  "mode": "split-formats",
  "source_files": null,
  "total_pages": 0,
  "total_duration_ms": 0,
  "items": []
}
)");
}

TEST_F(WriteSplitTest, FailuresLeaveTheFileAsTheyShould) {
  const std::string old = "older report";
  struct Case {
    const char* label;
    const char* format;
    split::Report report;
    std::string wantError;
    std::string wantFile;  // what the file holds afterwards
  };
  split::Report accented = rangesReport();
  // Windows-1251 has no ö, and it is the first character of the word to fail, so the error names
  // U+00F6. It sits in the second item, after the header and a full row have already been passed
  // to the writer.
  accented.Items[1].FormatName = "Größe";
  split::Report nan = rangesReport();
  // JSON has no form for NaN, so Finish returns an error and the output file is never opened.
  nan.Items[0].WidthMM = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {"format in capitals", "CSV", rangesReport(), "unsupported output format: CSV", old},
      {"unknown format", "xml", rangesReport(), "unsupported output format: xml", old},
      // The previous report stays rather than one cut short at the character.
      {"character outside the code page", "csv", accented,
       "encoding: character U+00F6 is not supported by windows-1251", old},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = dir_.File("r.out");
    // Written anew for each case, so no case depends on what the one before it left behind.
    base::testing::WriteFile(path, old);
    auto r = WriteSplit(c.format, path, c.report);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.wantError);
    EXPECT_EQ(base::testing::ReadFile(path), c.wantFile);
  }
  std::string path = dir_.File("r.json");
  base::testing::WriteFile(path, old);
  EXPECT_FALSE(WriteSplit("json", path, nan).has_value());
  EXPECT_EQ(base::testing::ReadFile(path), old);
  // The folder does not exist, so the failure comes from creating the file and the message has to
  // start with "create" and the quoted path.
  auto missing = WriteSplit("csv", dir_.File("no/such/dir/r.csv"), rangesReport());
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(base::testing::IsSystemError(missing.error().message,
                                           "create " + base::Quote(dir_.File("no/such/dir/r.csv")),
                                           "no such file or directory"));
}

}  // namespace
}  // namespace split_report_test
}  // namespace report
