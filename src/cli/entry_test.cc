#include "cli/entry.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace cli {
namespace {

namespace fs = std::filesystem;

/// Runs the test body inside a fresh current folder.
class InTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("sheetsort-entry-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path old_, dir_;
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(resolveCommand(c.arg), c.command);
  }
}

TEST_F(InTempFolder, ShortFormsGiveWayToExistingFiles) {
  std::ofstream("r") << "x";
  fs::create_directory("sf");
  fs::create_directory("report");
  std::ofstream("join") << "x";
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
  EXPECT_TRUE(hasAnyOption({"/?"}));
  EXPECT_TRUE(hasAnyOption({"a.pdf", "/home/x.pdf"}));
}

TEST(EntryTest, DefaultConfigPathIsBesideTheExecutable) {
  fs::path exe = fs::canonical("/proc/self/exe");
  EXPECT_EQ(defaultConfigPath(), (exe.parent_path() / "sheetprefs.json").string());
}

}  // namespace
}  // namespace cli
