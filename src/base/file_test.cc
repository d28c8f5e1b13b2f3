#include "base/file.h"

#include <cerrno>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/path.h"
#include "base/testing/temp_dir.h"

namespace base {
namespace {

using testing::ReadFile;
using testing::TempDir;

std::string writeAndClose(TempFile t, const std::string& bytes) {
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), t.file.get()), bytes.size());
  EXPECT_TRUE(SyncFile(t.file.get()).has_value());
  return t.path;
}

TEST(FileTest, OpenFileReportsTheSystemMessage) {
  TempDir dir;
  auto f = OpenFile(dir.File("missing/x.pdf"), "rb");
  ASSERT_FALSE(f.has_value());
  EXPECT_EQ(f.error().message, SystemMessage(ENOENT));
}

TEST(FileTest, TempFilesAreNewAndNamedAsAsked) {
  TempDir dir;
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    auto t = CreateTempFile(dir.path(), "sheetsort-merged-", ".pdf");
    ASSERT_TRUE(t.has_value()) << t.error().message;
    std::string name(Base(t->path));
    EXPECT_EQ(name.rfind("sheetsort-merged-", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".pdf") << name;
    EXPECT_TRUE(names.insert(t->path).second) << "name given twice: " << t->path;
  }
  EXPECT_FALSE(CreateTempFile(dir.File("missing"), "x", ".pdf").has_value());
}

TEST(FileTest, TheSystemTemporaryFolderExists) {
  auto st = Stat(TempDirectory());
  ASSERT_TRUE(st.has_value()) << TempDirectory();
  EXPECT_EQ(st->type, FileType::kDirectory);
}

TEST(FileTest, RenameReplacingOverwritesAnExistingTarget) {
  TempDir dir;
  std::string target = dir.Write("out.pdf", "old and longer content");
  auto t = CreateTempFile(dir.path(), "out-", ".tmp");
  ASSERT_TRUE(t.has_value());
  std::string tmp = writeAndClose(std::move(*t), "new");
  ASSERT_TRUE(RenameReplacing(tmp, target).has_value());
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_FALSE(Stat(tmp).has_value()) << "the temporary name is gone";

  auto missing = RenameReplacing(dir.File("nothing.tmp"), target);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, SystemMessage(ENOENT));
  EXPECT_EQ(ReadFile(target), "new");
}

TEST(FileTest, RemoveFile) {
  TempDir dir;
  std::string path = dir.Write("a.pdf", "x");
  EXPECT_TRUE(RemoveFile(path).has_value());
  EXPECT_FALSE(Stat(path).has_value());
  EXPECT_FALSE(RemoveFile(path).has_value());
}

}  // namespace
}  // namespace base
