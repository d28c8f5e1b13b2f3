#include "cli/console_end.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace cli {
namespace console_end_test {
namespace {

// Stands in for the system's console and records what the program did with it.
class fakeConsole : public ConsoleHost {
 public:
  explicit fakeConsole(ConsoleEnd end) : end_(end) {}
  ConsoleEnd Look() override { return end_; }
  void Write(std::string_view text) override { written += text; }
  void WaitForEnter() override { ++waits; }

  std::string written;
  int waits = 0;

 private:
  ConsoleEnd end_;
};

// The window stays open only when the system opened it for the program alone and someone
// sits at it: a drop or a double-click that printed something. From cmd.exe or a script
// the console is shared; with input or error redirected nobody may be there to answer.
TEST(ConsoleEndTest, WaitsOnlyInAConsoleOfItsOwnWithSomethingToRead) {
  struct Case {
    const char* label;
    ConsoleEnd end;
    bool waits;
  };
  const Case cases[] = {
      {"dropped file, error shown", {1, true, true, true}, true},
      {"started from cmd.exe", {2, true, true, true}, false},
      {"started from a script inside cmd.exe", {3, true, true, true}, false},
      {"no console at all", {0, false, false, true}, false},
      {"input redirected", {1, false, true, true}, false},
      {"error redirected", {1, true, false, true}, false},
      {"nothing printed", {1, true, true, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(KeepConsoleOpen(c.end), c.waits);
    fakeConsole console(c.end);
    EndInConsole(console);
    EXPECT_EQ(console.waits, c.waits ? 1 : 0);
    EXPECT_EQ(console.written, c.waits ? "Press Enter to close this window.\n" : "");
  }
}

}  // namespace
}  // namespace console_end_test
}  // namespace cli
