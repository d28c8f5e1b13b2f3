// sheetsort: measures the pages of PDF files, matches them to a print shop's formats and
// prices them; writes reports, splits or joins the files. All work lives in the modules;
// this file only hands the process arguments to the entry.

#include <string>
#include <vector>

#include "base/process.h"
#include "cli/console_end.h"
#include "cli/entry.h"

#ifdef _WIN32
// Windows hands the arguments over in UTF-16 (main() would get them in the ANSI code page,
// losing every character outside it); the program works in UTF-8.
// A window that Windows opened for the program alone (a dropped file, a double-click)
// stays until Enter is pressed, so its last lines can be read.
int wmain(int argc, wchar_t** argv) {
  base::UseBinaryStandardStreams();
  base::IgnoreBrokenPipe();
  base::IgnoreFileSizeLimitSignal();
  const int status = cli::Guarded([&] { return cli::Main(base::Utf8Arguments(argc, argv)); });
  cli::EndInConsole(cli::SystemConsole());
  return status;
}
#else
int main(int argc, char** argv) {
  base::UseBinaryStandardStreams();
  base::IgnoreBrokenPipe();
  base::IgnoreFileSizeLimitSignal();
  return cli::Guarded([&] { return cli::Main(std::vector<std::string>(argv, argv + argc)); });
}
#endif
