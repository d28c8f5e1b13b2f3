// End-to-end runs with colour detection on (-detect-color / -dc, or the settings key
// detectColor): the report's colour columns, ranges and summary, the splits' files and
// report, the join's outline, and the warning for a page whose drawing cannot be read.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf/test_util.h"
#include "pdf/testing/outline_json.h"
#include "pdf/testing/sample_images.h"
#include "program_runner.h"

namespace e2e {
namespace color_e2e_test {
namespace {

namespace fs = std::filesystem;

// One A4 page costs 15 in colour and 5 in black and white, so the five sample pages, three of them
// judged colour, come to 3 * 15 + 2 * 5 = 55.
constexpr const char* kSettings = R"({
  "cpricebase": 450, "bwpricebase": 150,
  "formats": [ { "name": "A4", "h": 297, "w": 210, "cprice": 15, "bwprice": 5 } ]
})";

// /Length counts the data alone, without the line feed before endstream. The data may be binary,
// since its size is taken from the string.
std::string Stream(const std::string& entries, const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " " + entries + " >>\nstream\n" + data +
         "\nendstream";
}

// Five A4 pages: grey text, red fill, blue text, grey fill, and a page whose content
// stream is not the deflated data it claims to be; `times` times over.
std::string fivePages(int times = 1) {
  // Objects 1 to 3 are the catalog, the page tree and the font; the pages follow from 4 and the
  // contents after them. With five pages, the pages are objects 4 to 8 and the contents 9 to 13.
  const int pages = 5 * times;
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(4 + i) + " 0 R ";
  // References are written as plain numbers that match positions in this list, so inserting an
  // object means shifting the numbers behind it.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  // The fourth stream paints with the CMYK operator but uses black ink alone, so it must count as
  // grey. The last one names a deflate filter over plain text and cannot be decoded.
  const std::vector<std::string> contents = {
      Stream("", "0.3 g BT /F1 24 Tf 72 700 Td (grey) Tj ET"),
      Stream("", "1 0 0 rg 72 72 300 300 re f"),
      Stream("", "0 0 1 rg BT /F1 24 Tf 72 700 Td (blue) Tj ET"),
      Stream("", "0 0 0 0.5 k 72 72 300 300 re f"),
      Stream("/Filter /FlateDecode", "not deflated at all")};
  // Repeated pages share the five content objects: with 10 pages, page index 7 points to object 4
  // + 10 + 2 = 16, the blue text.
  for (int i = 0; i < pages; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << "
                      "/F1 3 0 R >> >> /Contents " + std::to_string(4 + pages + i % 5) + " 0 R >>");
  }
  objects.insert(objects.end(), contents.begin(), contents.end());
  return pdf::testing::RawPdf(objects);
}

// Gives each test its own folder with settings and a sample input. The program runs inside it, so
// arguments, reports and messages use bare file names.
struct Job {
  TempDir dir;
  Job() {
    writeFile(dir / "settings.json", kSettings);
    writeFile(dir / "a.pdf", fivePages());
  }
  // The namespace is spelled out because a plain run here would find this member instead of the
  // free function.
  RunResult run(std::vector<std::string> args) const { return e2e::run(args, dir.path()); }
  // Skips other files, since a split writes its report into the same folder. The names are sorted
  // because directory order is not fixed.
  std::vector<std::string> pdfs(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / folder)) {
      if (e.path().extension() == ".pdf") names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The last line gets its line end too, so comparing a whole report also checks how it ends.
std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

TEST(ColorReportTest, PagesRangesAndSummaryAsPrinted) {
  Job job;
  RunResult r = job.run({"report", "-c", "settings.json", "-dc", "a.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The unreadable page counts as colour, and says so.
  EXPECT_EQ(r.err, "warning: \"a.pdf\" page 5: drawing cannot be read (" +
                       r.err.substr(r.err.find('(') + 1, r.err.rfind(')') - r.err.find('(') - 1) +
                       "); counted as colour\n");
  // The comparison above takes the text between the outermost brackets from the output itself: the
  // library's wording is left open, the words around it are fixed.
  EXPECT_NE(r.err.find("page 5"), std::string::npos);
  // A change of colour splits a format's summary row and its ranges alike. Pages 2 and 3 form one
  // range, while 4 and 5 stand alone. Three A4 pages cover 3 * 0.06237 = 0.187 square metres,
  // printed as 0,19. The cost columns show both prices for the pages, and print_cost takes the one
  // that matches the verdict.
  EXPECT_EQ(readFile(job.dir / "report.csv"),
            crlf({
                "sep=;",
                "summary",
                "source_files;a.pdf",
                "total_pages;5",
                "format_name;page_count;width_mm;height_mm;std;color_cost;bw_cost;roll;total_area_m2;color;print_cost",
                "A4;3;210;297;Yes;45;15;;0,19;Yes;45",
                "A4;2;210;297;Yes;30;10;;0,12;No;10",
                "total_print_cost;55",
                "",
                "ranges",
                "merged_page_start;merged_page_end;page_count;format_name;width_mm;height_mm;std;color_cost;bw_cost;roll;color;print_cost",
                "1;1;1;A4;210;297;Yes;15;5;;No;5",
                "2;3;2;A4;210;297;Yes;30;10;;Yes;30",
                "4;4;1;A4;210;297;Yes;15;5;;No;5",
                "5;5;1;A4;210;297;Yes;15;5;;Yes;15",
                "",
                "pages",
                "source_file;source_page;merged_page;width_mm;height_mm;format_name;std;color_cost;bw_cost;roll;color;print_cost",
                "a.pdf;1;1;210;297;A4;Yes;15;5;;No;5",
                "a.pdf;2;2;210;297;A4;Yes;15;5;;Yes;15",
                "a.pdf;3;3;210;297;A4;Yes;15;5;;Yes;15",
                "a.pdf;4;4;210;297;A4;Yes;15;5;;No;5",
                "a.pdf;5;5;210;297;A4;Yes;15;5;;Yes;15",
            }));
}

// With -p the progress lines follow the pages as their colour is judged, file by file (a
// file's warning comes after its own pages), still one line per page counted to the
// total; the report is the one made without -p.
TEST(ColorReportTest, ProgressFollowsTheDetectionPageByPage) {
  Job job;
  writeFile(job.dir / "b.pdf", fivePages());
  // Writes to another name, so the run with -p can use the default report.csv and both reports can
  // be compared afterwards.
  RunResult quiet = job.run({"report", "-c", "settings.json", "-dc", "-o", "quiet.csv", "a.pdf", "b.pdf"});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  RunResult r = job.run({"report", "-c", "settings.json", "-dc", "-p", "a.pdf", "b.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(job.dir / "report.csv"), readFile(job.dir / "quiet.csv"));
  std::vector<std::string> lines;
  // Stepping past the line feed ends the loop after the last line, so the final line feed adds no
  // empty entry to the count.
  for (size_t at = 0; at < r.err.size();) {
    size_t end = r.err.find('\n', at);
    if (end == std::string::npos) end = r.err.size();
    lines.push_back(r.err.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::string> expected;
  // Progress counts through both files to 10, while a warning gives the page within its own file:
  // after 10/10 comes page 5 of b.pdf.
  for (int page = 1; page <= 10; ++page) {
    const std::string file = page <= 5 ? "a.pdf" : "b.pdf";
    expected.push_back("[progress] " + std::to_string(page) + "/10 done: " + file);
    if (page % 5 == 0) expected.push_back("warning: \"" + file + "\" page 5: drawing cannot be read");
  }
  ASSERT_EQ(lines.size(), expected.size()) << r.err;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Compares only the expected beginning, because a warning goes on with details of the damage.
    EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]) << r.err;
  }
}

// Without -p the files of a job are judged several at a time. What the job prints is
// still that of reading them in order: the report, each file's warnings in file order
// (the first file, the longest, ends last), and, when a file fails, the warnings of the
// files before it and then its error, with no report written.
TEST(ColorReportTest, FilesJudgedSideBySideReportInFileOrder) {
  Job job;
  // The report's name stands at index 5, and the later runs replace it there.
  std::vector<std::string> args = {"report", "-c", "settings.json", "-dc", "-o", "side.csv"};
  std::string warnings;
  for (int i = 0; i < 6; ++i) {
    // The first file has 200 pages and 40 warnings, the others five pages and one warning each.
    // Files judged at the same time would therefore tend to finish before it, which is what puts
    // the order to the test.
    const int times = i == 0 ? 40 : 1;
    const std::string name = "f" + std::to_string(i) + ".pdf";
    writeFile(job.dir / name, fivePages(times));
    args.push_back(name);
    for (int page = 5; page <= 5 * times; page += 5) {
      // Joined without line feeds, just as withoutDetails joins the lines it keeps.
      warnings += "warning: \"" + name + "\" page " + std::to_string(page) + ": drawing cannot be read";
    }
  }
  auto withoutDetails = [](const std::string& err) {
    // Each warning without the library's words on the damage, which are the same for all.
    std::string out;
    for (size_t at = 0; at < err.size();) {
      size_t end = err.find('\n', at);
      if (end == std::string::npos) end = err.size();
      std::string line = err.substr(at, end - at);
      if (line.starts_with("warning: ")) line = line.substr(0, line.find(" ("));
      // Dropping the progress lines lets the run with -p be compared with the one without. Error
      // lines are kept whole for the failing run below.
      if (!line.starts_with("[progress]")) out += line;
      at = end + 1;
    }
    return out;
  };

  RunResult side = job.run(args);
  ASSERT_EQ(side.status, 0) << side.err;
  EXPECT_EQ(withoutDetails(side.err), warnings);
  // With -p the files are judged one after another.
  std::vector<std::string> inTurn = args;
  // The name is replaced before -p is inserted, because the insertion moves it to index 6.
  inTurn[5] = "turn.csv";
  inTurn.insert(inTurn.begin() + 1, "-p");
  RunResult turn = job.run(inTurn);
  ASSERT_EQ(turn.status, 0) << turn.err;
  EXPECT_EQ(withoutDetails(turn.err), warnings);
  EXPECT_EQ(readFile(job.dir / "side.csv"), readFile(job.dir / "turn.csv"));

  // A file that is no PDF, fourth of six: the three before it are reported, then its error.
  writeFile(job.dir / "f3.pdf", "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R\n");
  args[5] = "failed.csv";
  RunResult failed = job.run(args);
  EXPECT_EQ(failed.status, 1) << failed.err;
  // Cuts the expected text before the first warning for f3.pdf, which leaves the 40 + 1 + 1
  // warnings of the three files ahead of it.
  const std::string upToF3 = warnings.substr(0, warnings.find("warning: \"f3.pdf\""));
  const std::string err = withoutDetails(failed.err);
  EXPECT_EQ(err.substr(0, upToF3.size()), upToF3) << failed.err;
  // The files after the bad one may already have been judged when it fails, yet none of their
  // warnings may appear.
  EXPECT_TRUE(err.substr(upToF3.size()).starts_with("error: ") &&
              err.find("\"f3.pdf\"", upToF3.size()) != std::string::npos &&
              err.find("warning", upToF3.size()) == std::string::npos)
      << failed.err;
  // The report would cover the whole job, so one bad file means that none is written.
  EXPECT_FALSE(fs::exists(job.dir / "failed.csv"));
}

TEST(ColorReportTest, SettingsKeyTurnsDetectionOnAndJsonCarriesTheKeys) {
  Job job;
  // Detection is turned on by the settings alone here; the command line carries no colour option.
  writeFile(job.dir / "dc.json",
            R"({ "detectColor": true, "colorTolerance": 0.05, "formats": [ { "name": "A4", "h": 297, "w": 210, "cprice": 15, "bwprice": 5 } ] })");
  RunResult r = job.run({"report", "-c", "dc.json", "-f", "json", "-m", "short", "a.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string json = readFile(job.dir / "report.json");
  // The search text includes the line break and the indentation, so it also pins that print_cost
  // follows color directly. The amounts are 3 * 15 and 2 * 5.
  EXPECT_NE(json.find("\"color\": \"Yes\",\n        \"print_cost\": 45"), std::string::npos) << json;
  EXPECT_NE(json.find("\"color\": \"No\",\n        \"print_cost\": 10"), std::string::npos) << json;
  EXPECT_NE(json.find("\"total_print_cost\": 55"), std::string::npos) << json;

  // Without either, nothing about colour appears.
  r = job.run({"report", "-c", "settings.json", "-f", "json", "a.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The closing quote in the search text keeps keys such as color_cost from matching.
  EXPECT_EQ(readFile(job.dir / "report.json").find("color\""), std::string::npos);
}

// An option given on the command line wins over the settings: -dc=false and
// -detect-color=false turn off what the settings' detectColor turns on.
TEST(ColorReportTest, TheCommandLineWinsOverTheSettings) {
  Job job;
  // Apart from detectColor, these settings equal plain.json below, so a difference between the two
  // reports comes from detection alone.
  writeFile(job.dir / "dc.json",
            R"({ "detectColor": true, "formats": [ { "name": "A4", "h": 297, "w": 210, "cprice": 15, "bwprice": 5 } ] })");
  writeFile(job.dir / "plain.json",
            R"({ "formats": [ { "name": "A4", "h": 297, "w": 210, "cprice": 15, "bwprice": 5 } ] })");
  RunResult r = job.run({"report", "-c", "plain.json", "-o", "without.csv", "a.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = job.run({"report", "-c", "dc.json", "-o", "with.csv", "a.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Without this, two equal reference reports would let each row below pass whatever the program
  // did.
  ASSERT_NE(readFile(job.dir / "with.csv"), readFile(job.dir / "without.csv"));
  struct Row {
    std::vector<std::string> options;
    const char* settings;
    bool detects;
  };
  // The fifth row gives the option under both names with opposite values, and the later one
  // decides. The last row has no option and shows that the settings still count.
  const Row rows[] = {
      {{"-dc=false"}, "dc.json", false},
      {{"-detect-color=false"}, "dc.json", false},
      {{"-dc=true"}, "plain.json", true},
      {{"-detect-color"}, "plain.json", true},
      {{"-detect-color", "-dc=false"}, "plain.json", false},
      {{}, "dc.json", true},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = {"report", "-c", row.settings, "-o", "got.csv"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back("a.pdf");
    std::string line;
    for (const std::string& a : args) line += a + " ";
    SCOPED_TRACE(line);
    r = job.run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(job.dir / "got.csv"), readFile(job.dir / (row.detects ? "with.csv" : "without.csv")));
    // A second sign besides the report: page 5 cannot be read, so a warning appears exactly when
    // colour is judged.
    EXPECT_EQ(r.err.find("warning") != std::string::npos, row.detects) << r.err;
  }
}

// A damaged JPEG is judged from what can be decoded; the JPEG library's own words on the
// damage never reach standard error.
TEST(ColorReportTest, ADamagedJpegPrintsNothingOfTheJpegLibrary) {
  Job job;
  std::string jpeg = pdf::testing::TestJpeg(64, 64, false);
  // The end marker takes the last two bytes, hence the position size - 2.
  jpeg.insert(jpeg.size() - 2, std::string(125, '\x55'));  // stray bytes before the end marker
  std::string cut = pdf::testing::TestJpeg(64, 64, false);
  // Half the data is gone along with the end marker, so decoding runs out of input partway
  // through.
  cut.resize(cut.size() / 2);
  // Both pages draw /Im0 through the same content object 4; the image number decides whether that
  // is the padded JPEG (5) or the cut one (7).
  auto page = [](int content, int image) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 " +
           std::to_string(image) + " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>";
  };
  const std::string entries =
      "/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Filter /DCTDecode";
  writeFile(job.dir / "d.pdf", pdf::testing::RawPdf({
                                   "<< /Type /Catalog /Pages 2 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
                                   page(4, 5),
                                   Stream("", "q 400 0 0 400 100 200 cm /Im0 Do Q"),
                                   Stream(entries, jpeg),
                                   page(4, 7),
                                   Stream(entries, cut),
                               }));
  RunResult r = job.run({"report", "-c", "settings.json", "-dc", "d.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  // libjpeg's default handler prints messages such as "Corrupt JPEG data" straight to standard
  // error, so these words would give it away.
  EXPECT_EQ(r.err.find("JPEG"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Corrupt"), std::string::npos) << r.err;
  // Allows one line for each of the two pages. The verdict on the cut image is left open; only the
  // row of page 1 is fixed below.
  EXPECT_LE(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  EXPECT_NE(readFile(job.dir / "report.csv").find("d.pdf;1;1;210;297;A4;Yes;15;5;;No;5\r\n"), std::string::npos);
}

TEST(ColorSplitTest, ColourAndBlackAndWhitePagesGoToTheirOwnFiles) {
  Job job;
  RunResult r = job.run({"split-formats", "-c", "settings.json", "-dc", "-b", "f/x", "a.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  // This list is sorted by name, so bw comes first, while the report below lists the colour file
  // first.
  EXPECT_EQ(job.pdfs("f"), (std::vector<std::string>{"x A4 bw (2 pg.).pdf", "x A4 color (3 pg.).pdf"}));
  EXPECT_EQ(pdf::testing::QpdfPageCount((job.dir / "f" / "x A4 color (3 pg.).pdf").string()), 3);
  std::string report = readFile(job.dir / "f" / "split-formats-report.csv");
  EXPECT_NE(report.find("output_file;format_name;std;page_count;width_mm;height_mm;roll;color\r\n"
                        "x A4 color (3 pg.).pdf;A4;Yes;3;210;297;;Yes\r\n"
                        "x A4 bw (2 pg.).pdf;A4;Yes;2;210;297;;No\r\n"),
            std::string::npos)
      << report;

  // Ranges break where the colour changes although all pages are A4: 1, 2-3, 4 and 5. By format
  // the same pages gave two files.
  r = job.run({"split-ranges", "-c", "settings.json", "-dc", "-b", "r/x", "a.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(job.pdfs("r"), (std::vector<std::string>{
                               "x pages 0001-0001 A4 bw (1 pg.).pdf", "x pages 0002-0003 A4 color (2 pg.).pdf",
                               "x pages 0004-0004 A4 bw (1 pg.).pdf", "x pages 0005-0005 A4 color (1 pg.).pdf"}));
}

TEST(ColorJoinTest, OutlineGroupsByFormatAndColour) {
  Job job;
  RunResult r = job.run({"join", "-c", "settings.json", "-dc", "-o", "out", "a.pdf"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The pages keep their places, and the outline gathers them instead. Each group opens at its
  // first page, so black and white (page 1) comes before colour (page 2), with the group's ranges
  // as its children.
  EXPECT_EQ(pdf::testing::ReadOutline((job.dir / "out.pdf").string()).value_or("<unreadable>"),
            "A4 b&w (2 pg.) @1 /Fit blue open\n"
            "  A4 0001-0001 @1 /Fit\n"
            "  A4 0004-0004 @4 /Fit\n"
            "A4 colour (3 pg.) @2 /Fit blue open\n"
            "  A4 0002-0003 @2 /Fit\n"
            "  A4 0005-0005 @5 /Fit\n");
}

// Encrypted files whose images are decrypted and decoded, a colour JPEG's decoding
// stopped at its first colour rows: every command that judges colour ends normally,
// with the verdicts of the plain file and nothing on standard error.
TEST(ColorEncryptedTest, EveryCipherAndImageKindGivesThePlainVerdicts) {
  // The pages share content object 4 and differ in what /Im0 refers to: object 5 is the colour
  // JPEG, 7 the grey one. The third page is written out below and uses object 9.
  auto jpegPage = [](bool colour) {
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 " +
           std::string(colour ? "5" : "7") + " 0 R >> >> /Contents 4 0 R >>";
  };
  // Fills 64 * 64 pixels of three bytes, 12,288 in all, which is what an image of that size
  // without a filter has to hold.
  std::string red;
  for (int i = 0; i < 64 * 64; ++i) red += "\xE0\x20\x20";
  const std::string plain = pdf::testing::RawPdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 6 0 R 8 0 R] /Count 3 >>",
      jpegPage(true),
      Stream("", "q 400 0 0 400 100 200 cm /Im0 Do Q"),
      Stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
             "/Filter /DCTDecode",
             pdf::testing::TestJpeg(64, 64, true)),
      jpegPage(false),
      Stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
             "/Filter /DCTDecode",
             pdf::testing::TestJpeg(64, 64, false)),
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im0 9 0 R >> >> "
      "/Contents 4 0 R >>",
      Stream("/Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB /BitsPerComponent 8",
             red),
  });
  using pdf::testing::Cipher;
  for (Cipher cipher : {Cipher::Rc4, Cipher::Aes128, Cipher::Aes256}) {
    SCOPED_TRACE(static_cast<int>(cipher));
    // A new folder for each cipher, so no report or split output of the round before can satisfy
    // the checks.
    Job job;
    writeFile(job.dir / "e.pdf", pdf::testing::Encrypted(plain, cipher));
    RunResult r = job.run({"report", "-c", "settings.json", "-dc", "e.pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    // A page that cannot be read also counts as colour but prints a warning. The empty output
    // therefore shows that the colour verdicts come from decoded images.
    EXPECT_EQ(r.err, "");
    const std::string report = readFile(job.dir / "report.csv");
    EXPECT_NE(report.find("e.pdf;1;1;210;297;A4;Yes;15;5;;Yes;15\r\n"
                          "e.pdf;2;2;210;297;A4;Yes;15;5;;No;5\r\n"
                          "e.pdf;3;3;210;297;A4;Yes;15;5;;Yes;15\r\n"),
              std::string::npos)
        << report;
    r = job.run({"split-formats", "-c", "settings.json", "-dc", "-b", "f/x", "e.pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The first line feed being the last character means that the information line is all the
    // split printed.
    EXPECT_TRUE(r.err.starts_with("[info] mode=split-formats") && r.err.find('\n') == r.err.size() - 1) << r.err;
    EXPECT_EQ(job.pdfs("f"), (std::vector<std::string>{"x A4 bw (1 pg.).pdf", "x A4 color (2 pg.).pdf"}));
    r = job.run({"join", "-c", "settings.json", "-dc", "-o", "out", "e.pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // An outline that cannot be read becomes an empty string, so the search fails as a normal test
    // failure.
    EXPECT_NE(pdf::testing::ReadOutline((job.dir / "out.pdf").string()).value_or("").find("A4 colour (2 pg.)"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace color_e2e_test
}  // namespace e2e
