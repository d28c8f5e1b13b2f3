/*
 * Checks the CSV and JSON reports by writing them into a temporary directory and comparing the
 * files byte for byte with expected text. Two hand-made results, one plain and one with rolls,
 * fractions and a Cyrillic name, feed most cases, and an empty result covers the bare frame of
 * each form. The failure tests make sure that an existing report keeps its bytes and that no new
 * file appears where there was none. The last test calls the collection of source file names
 * directly, without a file.
 */
#include "report/analysis_report.h"

#include <filesystem>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/testing/system_error.h"
#include "base/testing/temp_dir.h"
#include "base/text.h"
#include "base/utf16.h"

namespace report {
namespace analysis_report_test {
namespace {

using inspect::PageRecord;
using inspect::RangeRecord;
using inspect::SummaryRecord;

// Lines ended by CR LF, as the CSV reports end them.
std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  // The last line gets its ending too, and an empty string in the list stands for the blank line
  // between sections.
  for (std::string_view l : lines) out.append(l).append("\r\n");
  return out;
}

// Three A4 pages from two files, the short report shown in the program's documentation.
inspect::Result plainResult() {
  // The writers add nothing up, so the totals are spelled out here to agree with the pages: three
  // pages at 10 and 5 give 30 and 15, and 3 x 0.210 m x 0.297 m = 0.187 m2 is entered as 0.19.
  inspect::Result r;
  r.Pages = {
      PageRecord{"a.pdf", 1, 1, 210, 297, "A4", "Yes", 10, 5, "", "", 0},
      PageRecord{"a.pdf", 2, 2, 210, 297, "A4", "Yes", 10, 5, "", "", 0},
      PageRecord{"b.pdf", 1, 3, 210, 297, "A4", "Yes", 10, 5, "", "", 0},
  };
  r.Ranges = {RangeRecord{1, 3, 3, "A4", 210, 297, "Yes", 30, 15, "", "", 0}};
  r.Summary = {3, {SummaryRecord{"A4", 3, 210, 297, "Yes", 30, 15, "", 0.19, "", 0}}};
  return r;
}

// Rolls on, a Cyrillic file name, an unmatched size, halves and fractions in the numbers.
inspect::Result richResult() {
  inspect::Result r;
  // Shows up in the full JSON only; the CSV has no record for it.
  r.DurationMS = 1234;
  r.Pages = {
      PageRecord{"a.pdf", 1, 1, 209.9, 297.1, "A4", "Yes", 12.5, 2.5, "R914", "", 0},
      PageRecord{"a.pdf", 2, 2, 210, 297, "A4", "Yes", 12.5, 2.5, "R914", "", 0},
      PageRecord{"Скан.pdf", 1, 3, 100, 150, "100x150", "No", 1.5, 0.3, "", "", 0},
  };
  // The first range has 209.9 x 297.1 while the summary item below has 210 x 297. The JSON test
  // thus notices a section that takes its sizes from the wrong record; in the CSV both round to
  // the same numbers.
  r.Ranges = {
      RangeRecord{1, 2, 2, "A4", 209.9, 297.1, "Yes", 25, 5, "R914", "", 0},
      RangeRecord{3, 3, 1, "100x150", 100, 150, "No", 1.5, 0.3, "", "", 0},
  };
  r.Summary = {3,
               {SummaryRecord{"A4", 2, 210, 297, "Yes", 25, 5, "R914", 0.12, "", 0},
                SummaryRecord{"100x150", 1, 100, 150, "No", 1.5, 0.3, "", 0.02, "", 0}}};
  return r;
}

// The header for a result without detected color; with it, "color" and "print_cost" would follow.
constexpr std::string_view kSummaryHeader =
    "format_name;page_count;width_mm;height_mm;std;color_cost;bw_cost;roll;total_area_m2";
// Ends at "roll" because the ranges used with it have an empty Color.
constexpr std::string_view kRangesHeader =
    "merged_page_start;merged_page_end;page_count;format_name;width_mm;height_mm;std;"
    "color_cost;bw_cost;roll";
// Also the header of an empty page list, where there is no first page to ask for a color.
constexpr std::string_view kPagesHeader =
    "source_file;source_page;merged_page;width_mm;height_mm;format_name;std;color_cost;"
    "bw_cost;roll";

// GoogleTest builds a new fixture object for each test, so tests do not share a directory object,
// but the cases looped over inside one test do.
class WriteTest : public ::testing::Test {
 protected:
  base::testing::TempDir dir_;
};

TEST_F(WriteTest, CsvReportsByteForByte) {
  struct Case {
    const char* label;
    inspect::Result result;
    const char* mode;
    std::string want;
  };
  // The expected bytes are Windows-1251, hence the escapes for the Cyrillic name: its first letter
  // U+0421 lies 0x11 after U+0410 and becomes 0xC0 + 0x11 = 0xD1. The rich case also fixes the
  // rounding of halves to even, 12.5 to 12 and 1.5 to 2. With no pages, the source_files record is
  // missing altogether.
  const std::vector<Case> cases = {
      {"plain short", plainResult(), "short",
       crlf({"sep=;", "summary", "source_files;a.pdf;b.pdf", "total_pages;3", kSummaryHeader,
             "A4;3;210;297;Yes;30;15;;0,19"})},
      {"plain full", plainResult(), "full",
       crlf({"sep=;", "summary", "source_files;a.pdf;b.pdf", "total_pages;3", kSummaryHeader,
             "A4;3;210;297;Yes;30;15;;0,19", "", "ranges", kRangesHeader,
             "1;3;3;A4;210;297;Yes;30;15;", "", "pages", kPagesHeader,
             "a.pdf;1;1;210;297;A4;Yes;10;5;", "a.pdf;2;2;210;297;A4;Yes;10;5;",
             "b.pdf;1;3;210;297;A4;Yes;10;5;"})},
      {"rich full", richResult(), "full",
       crlf({"sep=;", "summary", "source_files;a.pdf;\xD1\xEA\xE0\xED.pdf", "total_pages;3",
             kSummaryHeader, "A4;2;210;297;Yes;25;5;R914;0,12",
             "100x150;1;100;150;No;2;0;;0,02", "", "ranges", kRangesHeader,
             "1;2;2;A4;210;297;Yes;25;5;R914", "3;3;1;100x150;100;150;No;2;0;", "", "pages",
             kPagesHeader, "a.pdf;1;1;210;297;A4;Yes;12;2;R914",
             "a.pdf;2;2;210;297;A4;Yes;12;2;R914",
             "\xD1\xEA\xE0\xED.pdf;1;3;100;150;100x150;No;2;0;"})},
      {"empty full", inspect::Result{}, "full",
       crlf({"sep=;", "summary", "total_pages;0", kSummaryHeader, "", "ranges", kRangesHeader,
             "", "pages", kPagesHeader})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = dir_.File("report.csv");
    // If the new report were written over the old bytes without replacing the file, the rest of
    // the 10000 characters would follow it and the comparison would fail.
    base::testing::WriteFile(path, std::string(10000, '#'));  // an older, longer report
    auto r = Write("csv", path, c.mode, c.result);
    // Ends the whole test, not just this case, since there is no report to compare after a failed
    // write.
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(base::testing::ReadFile(path), c.want);
  }
}

TEST_F(WriteTest, CsvPagesKeepTheRecordedNameWhileSourceFilesAreTrimmed) {
  inspect::Result r;
  // The names and formats are chosen for quoting: a leading space, a name of blanks only, a
  // semicolon and double quotes, which are doubled inside the quoted field. The blank name still
  // gets its page row but no entry in source_files.
  r.Pages = {PageRecord{" b.pdf", 1, 1, 210, 297, "A;4", "Yes", 1, 1, "", "", 0},
             PageRecord{"  ", 1, 2, 210, 297, "say \"A4\"", "Yes", 1, 1, "", "", 0}};
  std::string path = dir_.File("r.csv");
  ASSERT_TRUE(Write("csv", path, "full", r).has_value());
  // "total_pages;0" stands beside two page rows because the summary was left at its defaults and
  // the total is not counted from the pages.
  EXPECT_EQ(base::testing::ReadFile(path),
            crlf({"sep=;", "summary", "source_files;b.pdf", "total_pages;0", kSummaryHeader, "",
                  "ranges", kRangesHeader, "", "pages", kPagesHeader,
                  "\" b.pdf\";1;1;210;297;\"A;4\";Yes;1;1;",
                  "\"  \";1;2;210;297;\"say \"\"A4\"\"\";Yes;1;1;"}));
}

// A report that fails part-way is never left cut short: the previous report stays, and
// where there was none there is none (it once held the text up to the character).
TEST_F(WriteTest, CsvCharacterOutsideTheCodePageKeepsThePreviousReport) {
  inspect::Result r = plainResult();
  // U+00FC has no byte in Windows-1251. The name is already part of the source_files record, so
  // the failure comes in the summary, after some records have gone to the writer.
  r.Pages[2].SourceFile = "Müller.pdf";
  // The order matters: both rounds share one path, and the round without a report has to run
  // before the other creates the file.
  for (bool previous : {false, true}) {
    SCOPED_TRACE(previous ? "previous report" : "no report before");
    std::string path = dir_.File("r.csv");
    if (previous) base::testing::WriteFile(path, "previous report");
    auto written = Write("csv", path, "full", r);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message,
              "encoding: character U+00FC is not supported by windows-1251");
    // A file that is not there reads as "<missing>", so one comparison covers both rounds.
    EXPECT_EQ(base::testing::ReadFile(path).value_or("<missing>"),
              previous ? "previous report" : "<missing>");
    // Listing the directory also catches a leftover temporary file under another name, which
    // reading r.csv alone would miss.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, previous ? std::vector<std::string>{"r.csv"} : std::vector<std::string>{});
  }
}

// The text starts right after the opening parenthesis and ends with a line break, both part of the
// comparison. Unlike in the CSV, the Cyrillic name stays UTF-8, 209.9 and 12.5 keep their
// fractions, and the third page has no "roll" key because its roll is empty.
constexpr std::string_view kRichFullJson = R"({
  "duration_ms": 1234,
  "pages": [
    {
      "source_file": "a.pdf",
      "source_page": 1,
      "merged_page": 1,
      "width_mm": 209.9,
      "height_mm": 297.1,
      "format_name": "A4",
      "std": "Yes",
      "color_cost": 12.5,
      "bw_cost": 2.5,
      "roll": "R914"
    },
    {
      "source_file": "a.pdf",
      "source_page": 2,
      "merged_page": 2,
      "width_mm": 210,
      "height_mm": 297,
      "format_name": "A4",
      "std": "Yes",
      "color_cost": 12.5,
      "bw_cost": 2.5,
      "roll": "R914"
    },
    {
      "source_file": "Скан.pdf",
      "source_page": 1,
      "merged_page": 3,
      "width_mm": 100,
      "height_mm": 150,
      "format_name": "100x150",
      "std": "No",
      "color_cost": 1.5,
      "bw_cost": 0.3
    }
  ],
  "ranges": [
    {
      "merged_page_start": 1,
      "merged_page_end": 2,
      "page_count": 2,
      "format_name": "A4",
      "width_mm": 209.9,
      "height_mm": 297.1,
      "std": "Yes",
      "color_cost": 25,
      "bw_cost": 5,
      "roll": "R914"
    },
    {
      "merged_page_start": 3,
      "merged_page_end": 3,
      "page_count": 1,
      "format_name": "100x150",
      "width_mm": 100,
      "height_mm": 150,
      "std": "No",
      "color_cost": 1.5,
      "bw_cost": 0.3
    }
  ],
  "summary": {
    "total_pages": 3,
    "items": [
      {
        "format_name": "A4",
        "page_count": 2,
        "width_mm": 210,
        "height_mm": 297,
        "std": "Yes",
        "color_cost": 25,
        "bw_cost": 5,
        "roll": "R914",
        "total_area_m2": 0.12
      },
      {
        "format_name": "100x150",
        "page_count": 1,
        "width_mm": 100,
        "height_mm": 150,
        "std": "No",
        "color_cost": 1.5,
        "bw_cost": 0.3,
        "total_area_m2": 0.02
      }
    ]
  }
}
)";

// Short mode leaves only the summary: no "pages" or "ranges" keys, not even as empty arrays.
constexpr std::string_view kPlainShortJson = R"({
  "summary": {
    "total_pages": 3,
    "items": [
      {
        "format_name": "A4",
        "page_count": 3,
        "width_mm": 210,
        "height_mm": 297,
        "std": "Yes",
        "color_cost": 30,
        "bw_cost": 15,
        "total_area_m2": 0.19
      }
    ]
  }
}
)";

// Empty arrays stay on one line as [], and "duration_ms" is missing because the duration is 0.
constexpr std::string_view kEmptyFullJson = R"({
  "pages": [],
  "ranges": [],
  "summary": {
    "total_pages": 0,
    "items": []
  }
}
)";

// The same scheme as the CSV test, down to the longer old file under the report's name.
TEST_F(WriteTest, JsonReportsByteForByte) {
  struct Case {
    const char* label;
    inspect::Result result;
    const char* mode;
    std::string_view want;
  };
  const std::vector<Case> cases = {
      {"rich full", richResult(), "full", kRichFullJson},
      {"plain short", plainResult(), "short", kPlainShortJson},
      {"empty full, 0 ms", inspect::Result{}, "full", kEmptyFullJson},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string path = dir_.File("report.json");
    base::testing::WriteFile(path, std::string(10000, '#'));
    auto r = Write("json", path, c.mode, c.result);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(base::testing::ReadFile(path), c.want);
  }
}

TEST_F(WriteTest, FailuresLeaveFilesAsTheyWere) {
  inspect::Result nan = plainResult();
  // Placed in the summary, which both modes encode, so that "full" and "short" alike have to fail.
  nan.Summary.Items[0].TotalAreaM2 = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* format;
    const char* mode;
    inspect::Result result;
    std::string error;
  };
  // Near misses such as "CSV", "Full" and " short" prove that format and mode are compared
  // exactly. The last error has two spaces because the refused mode is repeated with its own
  // leading one.
  const std::vector<Case> cases = {
      {"xml", "full", plainResult(), "unsupported output format: xml"},
      {"CSV", "full", plainResult(), "unsupported output format: CSV"},
      {"csv", "Full", plainResult(), "unsupported report mode: Full"},
      {"json", "Full", plainResult(), "unsupported report mode: Full"},
      {"json", " short", plainResult(), "unsupported report mode:  short"},
      {"json", "full", nan, "json: unsupported value: NaN"},
      {"json", "short", nan, "json: unsupported value: NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.format << " " << c.mode);
    // A report already on disk keeps its bytes.
    std::string existing = dir_.File("existing");
    // Written anew for each case, so damage done by one case cannot make a later one fail.
    base::testing::WriteFile(existing, "previous report");
    auto r = Write(c.format, existing, c.mode, c.result);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, c.error);
    EXPECT_EQ(base::testing::ReadFile(existing), "previous report");
    // And no file is made where there was none.
    std::string fresh = dir_.File("fresh");
    // Tried on a second path because a failed write could keep an old file and still leave an
    // empty new one.
    ASSERT_FALSE(Write(c.format, fresh, c.mode, c.result).has_value());
    EXPECT_FALSE(std::filesystem::exists(fresh));
  }
}

TEST_F(WriteTest, FileThatCannotBeCreatedGivesTheSystemErrorWithThePath) {
  // The two formats reach the file by different calls, base::WriteAtomically and writeOutputFile,
  // yet the error has to start with the same "create" and quoted path.
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    // The directory "missing" does not exist, and the writers are expected to report that instead
    // of creating it.
    std::string path = dir_.File("missing/x." + std::string(format));
    auto r = Write(format, path, "full", plainResult());
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(base::testing::IsSystemError(r.error().message, "create " + base::Quote(path),
                                             "no such file or directory"));
  }
}

#ifdef _WIN32
TEST_F(WriteTest, AReportHeldOpenByAnotherProgramSaysSo) {
  // Excel keeps the CSV it shows open and shares it with nobody.
  for (const char* format : {"csv", "json"}) {
    SCOPED_TRACE(format);
    std::string path = dir_.Write("held." + std::string(format), "old");
    // A share mode of 0 makes other attempts to open the file fail with a sharing violation for as
    // long as this handle is open.
    HANDLE held = CreateFileW(base::Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto r = Write(format, path, "full", plainResult());
    // Closed before the checks, so that a failing ASSERT does not leave the handle open and the
    // file can be read again below.
    CloseHandle(held);
    ASSERT_FALSE(r.has_value());
    // The message begins with "open", not "create": the held file is noticed before a new one is
    // made.
    EXPECT_EQ(r.error().message,
              "open " + base::Quote(path) + ": " + base::WindowsMessage(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(base::testing::ReadFile(path), "old");
  }
}
#endif

TEST(SourceFilesTest, TrimmedUniqueNamesInOrderOfFirstAppearance) {
  std::vector<PageRecord> pages;
  // The first two names trim to the same "a.pdf", while "A.pdf" stays because case counts. The
  // no-break space U+00A0 and the ideographic space U+3000 are trimmed as well, which makes the
  // later plain "c.pdf" a repeat.
  for (const char* name : {" a.pdf", "a.pdf ", "A.pdf", "", "  ", "b.pdf", "\u00A0c.pdf\u3000",
                           "a.pdf", "c.pdf"}) {
    PageRecord page;
    page.SourceFile = name;
    pages.push_back(page);
  }
  EXPECT_EQ(sourceFilesFromPages(pages),
            (std::vector<std::string>{"a.pdf", "A.pdf", "b.pdf", "c.pdf"}));
  EXPECT_TRUE(sourceFilesFromPages({}).empty());
}

}  // namespace
}  // namespace analysis_report_test
}  // namespace report
