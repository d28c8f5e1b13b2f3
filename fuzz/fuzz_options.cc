// The option parser, with the options of the report command. The input is the argument
// list, one argument a line.

#include "cli/flags.h"
#include "fuzz_input.h"

int main(int argc, char** argv) {
  const std::string text = fuzz::ReadInput(argc, argv);
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // A process argument cannot hold a NUL byte.
    std::string arg = text.substr(start, end - start);
    arg = arg.substr(0, arg.find('\0'));
    args.push_back(std::move(arg));
    start = end + 1;
  }

  // The report command's options, and a number option as the split commands have.
  cli::FlagSet flags("report");
  flags.String("config", "/opt/sheetsort/sheetprefs.json");
  flags.String("c", "/opt/sheetsort/sheetprefs.json");
  flags.Bool("timing", false);
  flags.Bool("t", false);
  flags.Bool("progress", false);
  flags.Bool("p", false);
  flags.String("output-format", "csv");
  flags.String("f", "csv");
  flags.String("output", "");
  flags.String("o", "");
  flags.String("report-mode", "full");
  flags.String("m", "full");
  flags.Int("jobs", 0);
  const cli::ParseResult r = flags.Parse(args);

  switch (r.status) {
    case cli::ParseStatus::kOk:
      fuzz::Check(r.exitStatus == 0 && r.message.empty() && r.output.empty(), "success is quiet");
      fuzz::Check(flags.Args().size() <= args.size(), "file arguments come from the arguments");
      break;
    case cli::ParseStatus::kHelp:
      fuzz::Check(r.exitStatus == 0, "help ends with status 0");
      fuzz::Check(r.output.find(flags.Usage()) != std::string::npos, "help shows the usage");
      break;
    case cli::ParseStatus::kError:
      fuzz::Check(r.exitStatus == 2 && !r.message.empty(), "an error has status 2 and a message");
      fuzz::Check(r.output == r.message + "\n" + flags.Usage(), "an error is its line, then the usage");
      break;
  }
  return 0;
}
