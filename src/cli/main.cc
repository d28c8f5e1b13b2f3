// sheetsort: measures the pages of PDF files, matches them to a print shop's formats and
// prices them; writes reports, splits or joins the files. All work lives in the modules;
// this file only hands the process arguments to the entry.

#include <string>
#include <vector>

#include "cli/entry.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return cli::Main(args);
}
