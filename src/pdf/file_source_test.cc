#include "pdf/file_source.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDFSystemError.hh>

#include "base/file.h"
#include "base/text.h"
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

// A file cut short, written over in place or replaced under its name after it was opened.
// The library scans a damaged file up to the size it was first told, so a read that came
// back short of that size made it loop for ever; now such a read throws, every read after
// it throws, and CheckUnchanged names the change whatever the reads saw.
TEST(FileSourceChangeTest, ChangedFileIsAnErrorNeverAShortRead) {
  namespace fs = std::filesystem;
  constexpr size_t kSize = 300000;  // several of the source's blocks
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
    bool readThrows;  // a read of the file's last block, not read before the change
  };
  const std::vector<Case> cases = {
      {"unchanged", [](const std::string&) {}, false},
      {"truncated to half", [](const std::string& p) { fs::resize_file(p, kSize / 2); }, true},
      {"truncated to nothing", [](const std::string& p) { fs::resize_file(p, 0); }, true},
      {"cut by one byte", [](const std::string& p) { fs::resize_file(p, kSize - 1); }, true},
      {"written over in place",
       [](const std::string& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(kSize / 3);
         f << std::string(kSize / 3, '\0');
       },
       false},
#ifndef _WIN32
      // Windows refuses to rename a file over one that is open.
      {"replaced under its name",
       [](const std::string& p) {
         const std::string other = p + ".other";
         fs::copy_file(p, other);
         fs::rename(other, p);
       },
       false},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string path = dir.Write("input.pdf", std::string(kSize, 'x'));
    // Written long ago, as an input usually is: a change now has another time.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    auto file = base::OpenFile(path, "rb");
    ASSERT_TRUE(file.has_value());
    FileSource source(path, file->get());
    char buf[16];
    EXPECT_EQ(source.read(buf, sizeof buf), sizeof buf);
    c.change(path);

    const std::string changed = "input " + base::Quote(path) + " changed while it was read";
    source.seek(-10, SEEK_END);  // the size at opening
    if (c.readThrows) {
      try {
        source.read(buf, sizeof buf);
        ADD_FAILURE() << "the read came back";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), changed);
      }
      // No way around it: a search for a line end neither loops nor answers.
      source.seek(0, SEEK_SET);
      EXPECT_THROW(source.findAndSkipNextEOL(), std::runtime_error);
    } else {
      EXPECT_EQ(source.read(buf, sizeof buf), 10u);
    }
    base::Result<void> same = source.CheckUnchanged();
    if (std::string(c.name) == "unchanged") {
      EXPECT_TRUE(same.has_value()) << same.error().message;
    } else {
      ASSERT_FALSE(same.has_value());
      EXPECT_EQ(same.error().message, changed);
    }
  }
}

// A file opened again (by another reader of the same run, or after its handle was closed)
// must be the one first opened: another file under the name is a change at once.
TEST(FileSourceChangeTest, FileOpenedAgainMustBeTheOneFirstOpened) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  const std::string path = dir.Write("input.pdf", std::string(100000, 'x'));
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
  auto first = base::OpenFile(path, "rb");
  ASSERT_TRUE(first.has_value());
  FileSource opened(path, first->get());
  ASSERT_NE(opened.FirstStamp(), nullptr);
  const base::FileStamp stamp = *opened.FirstStamp();

  auto again = base::OpenFile(path, "rb");
  ASSERT_TRUE(again.has_value());
  FileSource same(path, again->get(), stamp);
  char buf[8];
  EXPECT_EQ(same.read(buf, sizeof buf), sizeof buf);
  EXPECT_TRUE(same.CheckUnchanged().has_value());

  fs::resize_file(path, 50000);
  auto third = base::OpenFile(path, "rb");
  ASSERT_TRUE(third.has_value());
  FileSource other(path, third->get(), stamp);
  EXPECT_THROW(other.read(buf, sizeof buf), std::runtime_error);
  EXPECT_FALSE(other.CheckUnchanged().has_value());
}

}  // namespace
}  // namespace file_source_test
}  // namespace pdf
