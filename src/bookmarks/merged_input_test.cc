/*
 * Checks what bookmarksPrepareMergedInput returns for one input, for several and for a broken one.
 * Each test points the process's temporary folder at an empty one and lists it afterwards, to show
 * that nothing was created there. The redirection goes through an environment variable, which the
 * whole process shares, so it is undone when its scope ends.
 */
#include "bookmarks/merged_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "pdf/documents.h"
#include "pdf/test_util.h"
#include "pdf/testing/pdf_builder.h"

namespace bookmarks {
namespace merged_input_test {
namespace {

using base::testing::FsPath;
using pdf::testing::TempDir;

/// Points the system's temporary folder at `dir` while it lives.
class ScopedTempFolder {
 public:
  explicit ScopedTempFolder(const std::string& dir) {
#ifdef _WIN32
    const char* name = "TMP";
#else
    const char* name = "TMPDIR";
#endif
    name_ = name;
    // Copied before set() runs, since changing the environment may invalidate the pointer from
    // getenv. An unset variable leaves `old_` empty.
    if (const char* old = std::getenv(name)) old_ = old;
    set(dir);
  }
  ~ScopedTempFolder() { set(old_); }

 private:
  // An empty value removes the variable on both platforms; _putenv_s does so by itself. A variable
  // that was unset is thus unset again afterwards.
  void set(const std::string& value) {
#ifdef _WIN32
    _putenv_s(name_.c_str(), value.c_str());
#else
    if (value.empty()) {
      unsetenv(name_.c_str());
    } else {
      setenv(name_.c_str(), value.c_str(), 1);
    }
#endif
  }
  std::string name_;
  std::string old_;
};

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(FsPath(dir))) {
    names.push_back(e.path().filename().string());
  }
  return names;
}

class MergedInputTest : public ::testing::Test {
 protected:
  // Two pages in each file, so a.pdf and b.pdf merged must count 4. A failed ASSERT here keeps the
  // test body from running.
  void SetUp() override {
    for (const char* name : {"a.pdf", "b.pdf"}) {
      ASSERT_TRUE(pdf::testing::WritePdf(
          pdf::testing::Pages({pdf::testing::Page({0, 0, 595, 842}),
                               pdf::testing::Page({0, 0, 842, 1191})}),
          inputs.File(name)));
    }
  }
  // Kept apart from `temp` so that the inputs do not show up when the temporary folder is listed.
  TempDir inputs;
  TempDir temp;
};

TEST_F(MergedInputTest, OneInputIsUsedAsItIsAndNothingIsCreated) {
  ScopedTempFolder scoped(temp.path());
  const std::string a = inputs.File("a.pdf");
  auto merged = bookmarksPrepareMergedInput({a});
  ASSERT_TRUE(merged.has_value()) << merged.error().message;
  EXPECT_EQ(merged->path(), a);
  EXPECT_EQ(merged->merged(), nullptr);
  EXPECT_TRUE(filesIn(temp.path()).empty());
}

// Several inputs are merged in memory: no temporary file is made (a temporary folder that
// does not exist is no obstacle), and the merge holds every page in input order.
TEST_F(MergedInputTest, SeveralInputsAreMergedInMemoryWithoutATemporaryFile) {
  ScopedTempFolder scoped(temp.path());
  for (const std::string& folder : {temp.path(), temp.File("no such folder")}) {
    SCOPED_TRACE(folder);
    // Ends with each pass and restores the folder set by `scoped`, which in turn restores the
    // original value.
    ScopedTempFolder inner(folder);
    auto merged = bookmarksPrepareMergedInput({inputs.File("a.pdf"), inputs.File("b.pdf")});
    ASSERT_TRUE(merged.has_value()) << merged.error().message;
    ASSERT_NE(merged->merged(), nullptr);
    EXPECT_EQ(merged->path(), "");
    EXPECT_EQ(pdf::PageCount(*merged->merged()), 4);
    EXPECT_TRUE(filesIn(temp.path()).empty());
  }
}

TEST_F(MergedInputTest, AnInputThatIsNoPdfFailsTheMerge) {
  ScopedTempFolder scoped(temp.path());
  const std::string bad = inputs.Write("bad.pdf", "not a pdf at all");
  auto merged = bookmarksPrepareMergedInput({inputs.File("a.pdf"), bad});
  ASSERT_FALSE(merged.has_value());
  // rfind with position 0 matches at the start only, so this tests for a prefix.
  EXPECT_EQ(merged.error().message.rfind("merge input files: ", 0), 0u) << merged.error().message;
  EXPECT_NE(merged.error().message.find("bad.pdf"), std::string::npos) << merged.error().message;
  EXPECT_NE(merged.error().cause, nullptr);
  EXPECT_TRUE(filesIn(temp.path()).empty());
}

}  // namespace
}  // namespace merged_input_test
}  // namespace bookmarks
