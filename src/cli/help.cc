/*
 * Builds the help text in one string and writes it to standard output. The text is fixed except
 * for the settings path, which helpText puts between two blocks of literals; printHelp supplies
 * the default path and does the writing. Nothing here is derived from the flag definitions in the
 * command functions, so a new option or a changed default has to be entered here by hand as well.
 */
#include "cli/help.h"

#include "cli/console.h"
#include "cli/entry.h"

namespace cli {

std::string helpText(std::string_view configPath) {
  // The compiler joins adjacent literals into one, so each printed line needs its own "\n". The
  // last literal is four spaces without a newline: the path appended next lands on that same line,
  // indented.
  std::string text =
      "sheetsort \u2014 PDF page size analysis and split utility\n"
      "\n"
      "USAGE:\n"
      "  sheetsort report [options] file1.pdf [file2.pdf ...]\n"
      "  sheetsort r      [options] file1.pdf [file2.pdf ...]\n"
      "\n"
      "  sheetsort split-ranges  [options] file1.pdf [file2.pdf ...]\n"
      "  sheetsort sr            [options] file1.pdf [file2.pdf ...]\n"
      "\n"
      "  sheetsort split-formats [options] file1.pdf [file2.pdf ...]\n"
      "  sheetsort sf            [options] file1.pdf [file2.pdf ...]\n"
      "\n"
      "  sheetsort join [options] file1.pdf [file2.pdf ...]\n"
      "  sheetsort j    [options] file1.pdf [file2.pdf ...]\n"
      "\n"
      "  sheetsort file1.pdf [file2.pdf ...]\n"
      "    runs the default command from sheetprefs.json when no explicit command or options are given\n"
      "\n"
      "  sheetsort --version\n"
      "    prints the program's name, version and commit\n"
      "\n"
      "  sheetsort check-settings [-c file]\n"
      "    prints the settings as read and a warning for each likely mistake (exit 1 when there is one)\n"
      "\n"
      "SETTINGS FILE:\n"
      "  By default the settings file is searched in the program folder:\n"
      "    ";
  // The view is appended by its length, so it needs no terminating zero. An empty path just leaves
  // an indented blank line.
  text += configPath;
  // The first "\n" ends the line holding the path and the second gives the blank line before the
  // next heading. In the examples below "\\" prints as a single backslash.
  text +=
      "\n"
      "\n"
      "COMMON OPTIONS:\n"
      "  -config, -c           settings file path\n"
      "  -timing, -t           print timing info to stderr\n"
      "  -progress, -p         print progress info to stderr\n"
      "  -detect-color, -dc    tell colour pages from black and white ones (-dc=false: off, whatever the settings say)\n"
      "\n"
      "REPORT OPTIONS:\n"
      "  -output, -o           output report file (extension auto-added if omitted)\n"
      "  -output-format, -f    csv | json\n"
      "  -report-mode, -m      full | short\n"
      "  -f xlsx               an Excel workbook (report.xlsx)\n"
      "  -skip-unreadable, -su leave out inputs that cannot be read, with a warning each\n"
      "\n"
      "SPLIT OPTIONS:\n"
      "  -output, -o           output report file (extension auto-added if omitted)\n"
      "  -output-format, -f    csv | json\n"
      "  -basename, -b         base name for produced pdf files; may include a folder path\n"
      "  -jobs, -j             number of parallel workers requested (default: all available CPU cores)\n"
      "  -f xlsx               an Excel workbook (split-ranges-report.xlsx, split-formats-report.xlsx)\n"
      "  -skip-unreadable, -su leave out inputs that cannot be read, with a warning each\n"
      "\n"
      "JOIN OPTIONS:\n"
      "  -output, -o           output merged PDF path (extension .pdf auto-added if omitted; default: _join.pdf)\n"
      "  -bookmarks, -bm       add bookmarks (default: on)\n"
      "  -no-bookmarks, -nb    do not add bookmarks\n"
      "\n"
      "EXAMPLES:\n"
      "  sheetsort r 1.pdf\n"
      "  sheetsort r -f json -m short 1.pdf 2.pdf\n"
      "  sheetsort sr -f csv -o split-ranges-report.csv 1.pdf\n"
      "  sheetsort sf -b order42 -j 4 -t -p 1.pdf 2.pdf\n"
      "  sheetsort j -o merged.pdf 1.pdf 2.pdf\n"
      "  sheetsort j -nb -o merged_plain.pdf drawings\\*.pdf incoming_docs\n"
      "  sheetsort sf drawings\\*.pdf\n"
      "  sheetsort sf incoming_docs\n"
      "  sheetsort 1.pdf 2.pdf\n"
      "  sheetsort .\\sf a.pdf\n";
  return text;
}

// helpText copies the path into its result, so a temporary from defaultConfigPath() needs to last
// only for this expression.
void printHelp() { WriteStdout(helpText(defaultConfigPath())); }

}  // namespace cli
