// The settings file: whatever bytes sit in sheetprefs.json load or fail with an error.
// A loaded record keeps what Load promises.

#include "config/config.h"
#include "fuzz_input.h"

int main(int argc, char** argv) {
  fuzz::InputFile input(argc, argv);
  auto cfg = config::Load(input.path());
  if (!cfg) {
    fuzz::Check(!cfg.error().message.empty(), "an error has a message");
    return 0;
  }
  fuzz::Check(cfg->InAcc > 0, "the tolerance is positive");
  fuzz::Check(!cfg->UseSizeBox.empty(), "a size box is chosen");
  const std::string& c = cfg->DefaultCommand;
  fuzz::Check(c == "report" || c == "split-ranges" || c == "split-formats" || c == "join",
              "the default command is one of the four");
  return 0;
}
