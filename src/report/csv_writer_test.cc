/*
 * Tests the CSV output at three levels: the text of a single record, the block buffer with a
 * scripted sink, and the whole chain down to a real file. The file tests compare raw bytes, so
 * they cover the separator line, quoting, line ends and the Windows-1251 conversion together. The
 * error tests rely on the buffering: a bad character is noticed when a block fills or Finish
 * flushes, and the file must then end just before that character.
 */
#include "report/csv_writer.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/testing/temp_dir.h"

namespace report {
namespace csv_writer_test {
namespace {

// A record without fields and one with a single empty field give the same bare line end. White
// space forces quotes at the start of a field but not at its end, and the backslash-dot marker
// does so only as the whole field.
TEST(CsvRecordTest, JoinsQuotesAndEndsRecords) {
  struct Case {
    std::vector<std::string> fields;
    std::string want;
  };
  const std::vector<Case> cases = {
      {{}, "\r\n"},
      {{""}, "\r\n"},
      {{"A4", "3", "210", "297", "Yes", "30", "15", "", "0,19"}, "A4;3;210;297;Yes;30;15;;0,19\r\n"},
      {{"a", "", "b"}, "a;;b\r\n"},
      {{"a", ""}, "a;\r\n"},
      {{"a;b"}, "\"a;b\"\r\n"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
      {{"\""}, "\"\"\"\"\r\n"},
      {{"two\r\nlines"}, "\"two\r\nlines\"\r\n"},
      {{"lone\rcr"}, "\"lonecr\"\r\n"},
      {{"lone\nlf"}, "\"lone\r\nlf\"\r\n"},
      {{" lead"}, "\" lead\"\r\n"},
      {{"\tlead"}, "\"\tlead\"\r\n"},
      {{"\u00A0nbsp"}, "\"\u00A0nbsp\"\r\n"},
      {{"\u0085nel"}, "\"\u0085nel\"\r\n"},
      {{"\u3000wide"}, "\"\u3000wide\"\r\n"},
      {{"\u200Bzero width"}, "\u200Bzero width\r\n"},  // not White_Space
      {{"in side", "trail "}, "in side;trail \r\n"},
      {{"\\."}, "\"\\.\"\r\n"},
      {{"\\.x", "\\", "."}, "\\.x;\\;.\r\n"},
      {{"Формат А3;", "№ 5"}, "\"Формат А3;\";№ 5\r\n"},
  };
  for (const Case& c : cases) {
    std::string label;
    // Brackets keep a record without fields apart from one with an empty field in the failure
    // message.
    for (const std::string& f : c.fields) label += "[" + f + "]";
    SCOPED_TRACE(label);
    std::string got;
    appendRecord(got, c.fields);
    EXPECT_EQ(got, c.want);
  }
}

TEST(BlockBufferTest, PassesFullBlocksAndKeepsTheFirstError) {
  std::vector<std::string> passed;
  int calls = 0;
  // Fails with a different text from the third call on, so a buffer that called the sink again or
  // replaced its kept error would be noticed.
  BlockBuffer buf([&](std::string_view b) -> base::Result<void> {
    ++calls;
    passed.emplace_back(b);
    if (calls == 2) return base::Fail("first failure");
    if (calls > 2) return base::Fail("later failure");
    return {};
  });
  ASSERT_TRUE(buf.Write(std::string(4000, 'a')).has_value());
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(buf.Write(std::string(100, 'b')).has_value());  // fills the first block
  ASSERT_EQ(passed.size(), 1u);
  // The first block took 96 of the 100 b's, so 4 stay behind for the next one.
  EXPECT_EQ(passed[0], std::string(4000, 'a') + std::string(96, 'b'));

  // The 4 b's and 4092 c's make up the second block; its failure ends the write, and the other 908
  // c's are not stored.
  auto failed = buf.Write(std::string(5000, 'c'));  // the second block fails
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "first failure");
  EXPECT_EQ(calls, 2);

  auto refused = buf.Write("d");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "first failure");
  auto flushed = buf.Flush();
  ASSERT_FALSE(flushed.has_value());
  EXPECT_EQ(flushed.error().message, "first failure");
  EXPECT_EQ(calls, 2);  // nothing reaches the sink after the failure
}

// Writes `records` through the whole chain into a file and returns the file's bytes and
// the error of Finish (empty on success).
struct Written {
  std::string bytes;
  std::string error;
};

// Uses EXPECT with an early return, since ASSERT needs a function returning void. The inner scope
// ends before the file is read back, which destroys the writer and then closes the file. The file
// is opened in binary mode so that no platform changes the line ends.
Written writeCsv(const std::vector<std::vector<std::string>>& records) {
  base::testing::TempDir dir;
  std::string path = dir.File("r.csv");
  Written out;
  {
    auto file = base::OpenFile(path, "w+b");
    EXPECT_TRUE(file.has_value());
    if (!file) return out;
    auto w = newExcelCSVWriter(file->get());
    EXPECT_TRUE(w.has_value());
    if (!w) return out;
    for (const auto& r : records) (*w)->WriteRecord(r);
    if (auto r = (*w)->Finish(); !r) out.error = r.error().message;
  }
  out.bytes = base::testing::ReadFile(path).value_or("<not written>");
  return out;
}

TEST(ExcelCsvTest, AsciiReportIsItsTextAfterTheSeparatorLine) {
  Written got = writeCsv({{"summary"}, {"total_pages", "3"}, {}, {"A4", "3", "", "0,19"}});
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.bytes, "sep=;\r\nsummary\r\ntotal_pages;3\r\n\r\nA4;3;;0,19\r\n");
}

// The separator line waits in the buffer until Finish, so this also shows that Finish flushes a
// block that is not full.
TEST(ExcelCsvTest, EmptyReportHoldsOnlyTheSeparatorLine) {
  Written got = writeCsv({});
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.bytes, "sep=;\r\n");
}

TEST(ExcelCsvTest, CyrillicAndSignsAreOneBytePerCharacter) {
  Written got = writeCsv({{"Аня", "ёЁ", "€ № —", " Я"}});
  EXPECT_EQ(got.error, "");
  // The last field is quoted for its leading space; the quotes are decided on the UTF-8 text,
  // before conversion.
  EXPECT_EQ(got.bytes, "sep=;\r\n\xC0\xED\xFF;\xB8\xA8;\x88 \xB9 \x97;\" \xDF\"\r\n");
}

TEST(ExcelCsvTest, CharacterAcrossTheBlockBoundaryIsWrittenWhole) {
  // The separator line takes 7 bytes of the first 4096-byte block; the padding moves each
  // character so that its bytes straddle the block end at every possible cut.
  for (const std::string ch : {"Я", "€", "№"}) {
    // For the two-byte letter the padding runs from 4087 to 4089: the letter ends exactly at the
    // block end, then has one byte on each side, then starts the next block.
    for (std::size_t pad = 4096 - 7 - ch.size(); pad <= 4096 - 7; ++pad) {
      SCOPED_TRACE(::testing::Message() << ch << " after " << pad << " bytes");
      Written got = writeCsv({{std::string(pad, 'a') + ch + "z"}, {"end"}});
      // The character takes one byte in the file whatever its length in UTF-8, so the expected
      // text does not depend on where the block ended.
      const std::string want = "sep=;\r\n" + std::string(pad, 'a') +
                               (ch == "Я" ? "\xDF" : ch == "€" ? "\x88" : "\xB9") +
                               "z\r\nend\r\n";
      EXPECT_EQ(got.error, "");
      EXPECT_EQ(got.bytes, want);
    }
  }
}

// The records after the bad name are missing as well, although they were accepted into the buffer:
// conversion stops for good at the first character it cannot write.
TEST(ExcelCsvTest, UnsupportedCharacterStopsTheFileJustBeforeIt) {
  Written got = writeCsv({{"summary"}, {"source_files", "a.pdf", "Grüße.pdf"}, {"total_pages", "3"}});
  EXPECT_EQ(got.error, "encoding: character U+00FC is not supported by windows-1251");
  EXPECT_EQ(got.bytes, "sep=;\r\nsummary\r\nsource_files;a.pdf;Gr");
}

TEST(ExcelCsvTest, FirstErrorWinsAndLaterRecordsAreRefused) {
  base::testing::TempDir dir;
  std::string path = dir.File("r.csv");
  auto file = base::OpenFile(path, "w+b");
  ASSERT_TRUE(file.has_value());
  auto w = newExcelCSVWriter(file->get());
  ASSERT_TRUE(w.has_value());
  (*w)->WriteRecord({"München"});
  (*w)->WriteRecord({std::string(5000, 'x')});  // fills a block: the converter fails now
  // The first record alone stayed in the buffer unconverted. The 5000 x's fill the block, which
  // hands both records to the converter and brings up the error of the first.
  ASSERT_TRUE((*w)->error().has_value());
  EXPECT_EQ((*w)->error()->message, "encoding: character U+00FC is not supported by windows-1251");
  (*w)->WriteRecord({"Zürich", std::string(5000, 'y')});
  // The third record holds another unsupported character, yet the message is still that of the
  // first.
  auto finished = (*w)->Finish();
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error().message, "encoding: character U+00FC is not supported by windows-1251");
  // Closes the file before it is read back; the writer does not own it and is not used after this.
  file->reset();
  EXPECT_EQ(base::testing::ReadFile(path), "sep=;\r\nM");
}

// On Linux /dev/full opens normally but fails each write for lack of space. A few bytes would
// otherwise sit in the stdio buffer until close; the flush after each write is what lets Finish
// return the failure.
TEST(ExcelCsvTest, WriteFailureOfTheFileIsReturnedWithTheSystemsReason) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto file = base::OpenFile("/dev/full", "wb");
  ASSERT_TRUE(file.has_value());
  auto w = newExcelCSVWriter(file->get());
  ASSERT_TRUE(w.has_value());
  (*w)->WriteRecord({"a"});
  auto finished = (*w)->Finish();
  ASSERT_FALSE(finished.has_value());
  EXPECT_EQ(finished.error().message, "no space left on device");
}

}  // namespace
}  // namespace csv_writer_test
}  // namespace report
