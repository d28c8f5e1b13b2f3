/*
 * Checks how a first argument becomes a command, how switches are told from file names, and where
 * the settings file is expected. The command tests run inside an empty scratch folder, because the
 * short forms are looked up against the current folder and a stray file named like one would
 * change the answer. The option and settings path tests need no such folder and keep separate
 * expectations for Windows and other systems.
 */
#include "cli/entry.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/testing/temp_dir.h"

namespace cli {
namespace entry_test {
namespace {

namespace fs = std::filesystem;

/// Runs the test body inside a fresh current folder.
class InTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops before old_ is set when no scratch folder could be made, so TearDown then leaves the
    // current folder alone.
    ASSERT_FALSE(dir_.path().empty());
    old_ = fs::current_path();
    fs::current_path(base::testing::FsPath(dir_.path()));
  }
  // Leaves the scratch folder before dir_ is destroyed; Windows does not remove a folder that is a
  // process's current one.
  void TearDown() override {
    if (!old_.empty()) fs::current_path(old_);
  }

  base::testing::TempDir dir_;
  fs::path old_;
};

TEST_F(InTempFolder, ResolveCommand) {
  struct Case {
    std::string arg;
    std::string command;
  };
  const std::vector<Case> cases = {
      {"help", "help"},      {"-h", "help"},           {"--help", "help"},
      {"-help", ""},         {"HELP", ""},             {"report", "report"},
      {"Report", ""},        {"r", "report"},          {"R", ""},
      {"split-ranges", "split-ranges"}, {"sr", "split-ranges"},
      {"split-formats", "split-formats"}, {"sf", "split-formats"},
      {"join", "join"},      {"j", "join"},            {"", ""},
      {"a.pdf", ""},         {" r", ""},
      {"--version", "version"}, {"-v", "version"}, {"-version", ""}, {"version", ""},
      {"-V", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(resolveCommand(c.arg), c.command);
  }
}

TEST_F(InTempFolder, ShortFormsGiveWayToExistingFiles) {
  // A file blocks "r" and a folder blocks "sf", while "sr" still resolves because nothing here has
  // that name.
  dir_.Write("r", "x");
  dir_.MakeDir("sf");
  dir_.MakeDir("report");
  dir_.Write("join", "x");
  EXPECT_EQ(resolveCommand("r"), "");
  EXPECT_EQ(resolveCommand("sf"), "");
  EXPECT_EQ(resolveCommand("sr"), "split-ranges");
  // Long words are commands even when a file of that name exists.
  EXPECT_EQ(resolveCommand("report"), "report");
  EXPECT_EQ(resolveCommand("join"), "join");
}

TEST(EntryTest, HasAnyOption) {
  EXPECT_FALSE(hasAnyOption({}));
  EXPECT_FALSE(hasAnyOption({"", "a.pdf", "b-.pdf"}));
  EXPECT_TRUE(hasAnyOption({"a.pdf", "-t"}));
#ifdef _WIN32
  const bool slashIsASwitch = true;
#else
  const bool slashIsASwitch = false;
#endif
  EXPECT_EQ(hasAnyOption({"/?"}), slashIsASwitch);
  EXPECT_EQ(hasAnyOption({"a.pdf", "/home/shop/in/x.pdf"}), slashIsASwitch);
  EXPECT_TRUE(hasAnyOption({"/home/shop/in/x.pdf", "-t"}));
}

TEST(EntryTest, DefaultConfigPathIsBesideTheExecutable) {
#ifdef _WIN32
  // Room for the longest path Windows supports, about 32767 characters, so the name is not cut
  // short.
  std::vector<wchar_t> name(32768);
  const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
  ASSERT_GT(n, 0u);
  const fs::path exe(std::wstring(name.data(), n));
  // The system's own form of the folder, "\" and all, with the name after a "\".
  const std::u8string want = (exe.parent_path() / "sheetprefs.json").make_preferred().u8string();
  EXPECT_EQ(defaultConfigPath(), std::string(want.begin(), want.end()));
#else
  // Linux exposes the running program as this link; canonical follows it to the real file.
  fs::path exe = fs::canonical("/proc/self/exe");
  EXPECT_EQ(defaultConfigPath(), (exe.parent_path() / "sheetprefs.json").string());
#endif
}

}  // namespace
}  // namespace entry_test
}  // namespace cli
