#include "pdf/file_source.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDFSystemError.hh>

#include "base/file.h"
#include "pdf/test_util.h"

namespace pdf {
namespace file_source_test {
namespace {

// 20,000 bytes that differ from block to block, with line ends of every kind.
std::string Content() {
  std::string s;
  for (int i = 0; s.size() < 20000; ++i) {
    s += "line " + std::to_string(i);
    s += (i % 3 == 0) ? "\r\n" : (i % 3 == 1) ? "\n" : "\r";
  }
  s.resize(20000);
  return s;
}

class FileSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = Content();
    path_ = dir_.Write("source.bin", content_);
    auto f = base::OpenFile(path_, "rb");
    ASSERT_TRUE(f.has_value());
    file_ = std::move(*f);
  }

  testing::TempDir dir_;
  std::string content_;
  std::string path_;
  base::FilePtr file_;
};

TEST_F(FileSourceTest, ReadsWhatTheFileHoldsAnywhere) {
  struct Case {
    long long offset;
    size_t length;
  };
  // Within a block, across one and several block borders, large reads, up to and past the
  // end of the file.
  const Case cases[] = {{0, 10},      {4090, 12}, {4096, 1},   {100, 9000},
                        {5000, 4096}, {3, 16384}, {19990, 10}, {19990, 50},
                        {20000, 5},   {25000, 5}, {0, 20000},  {12287, 2}};
  FileSource source(path_, file_.get());
  for (const Case& c : cases) {
    SCOPED_TRACE("offset " + std::to_string(c.offset) + " length " + std::to_string(c.length));
    source.seek(c.offset, SEEK_SET);
    std::string buf(c.length, '\0');
    size_t n = source.read(buf.data(), buf.size());
    std::string want =
        c.offset < 20000 ? content_.substr(size_t(c.offset), c.length) : std::string();
    EXPECT_EQ(buf.substr(0, n), want);
    EXPECT_EQ(source.getLastOffset(), c.offset);
    EXPECT_EQ(source.tell(), c.offset + static_cast<long long>(n));
  }
}

TEST_F(FileSourceTest, SeeksFromEveryOrigin) {
  FileSource source(path_, file_.get());
  source.seek(-10, SEEK_END);
  EXPECT_EQ(source.tell(), 19990);
  source.seek(-90, SEEK_CUR);
  EXPECT_EQ(source.tell(), 19900);
  char c = 0;
  ASSERT_EQ(source.read(&c, 1), 1u);
  EXPECT_EQ(c, content_[19900]);
  source.unreadCh(c);
  EXPECT_EQ(source.tell(), 19900);
  source.rewind();
  EXPECT_EQ(source.tell(), 0);
  EXPECT_THROW(source.seek(-1, SEEK_SET), QPDFSystemError);
  EXPECT_EQ(source.getName(), path_);
}

TEST_F(FileSourceTest, FindsTheNextLineEndAndSkipsTheRun) {
  FileSource source(path_, file_.get());
  for (long long start : {0LL, 7LL, 4090LL, 8190LL, 19980LL}) {
    SCOPED_TRACE("from " + std::to_string(start));
    size_t eol = content_.find_first_of("\r\n", size_t(start));
    size_t after =
        eol == std::string::npos ? content_.size() : content_.find_first_not_of("\r\n", eol);
    if (after == std::string::npos) after = content_.size();
    source.seek(start, SEEK_SET);
    long long found = source.findAndSkipNextEOL();
    EXPECT_EQ(found, eol == std::string::npos ? 20000LL : static_cast<long long>(eol));
    EXPECT_EQ(source.tell(), static_cast<long long>(after));
  }
}

TEST(FileSourceEndTest, NoLineEndMeansTheEndOfTheFile) {
  testing::TempDir dir;
  std::string path = dir.Write("plain.bin", "no line end here");
  auto f = base::OpenFile(path, "rb");
  ASSERT_TRUE(f.has_value());
  FileSource source(path, f->get());
  EXPECT_EQ(source.findAndSkipNextEOL(), 16);
  EXPECT_EQ(source.tell(), 16);
}

}  // namespace
}  // namespace file_source_test
}  // namespace pdf
