#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "inspect/records.h"
#include "split/records.h"

namespace report {

// Excel workbooks (.xlsx) of the analysis and of a split, for a shop that works in Excel:
// the CSV's whole-number money and Windows-1251 names are what a counter cannot use, so the
// workbook holds numbers as numbers with their display formats (sizes in mm with one
// decimal, areas in m² with two, money with two, counts as integers), every name in full
// Unicode (an invalid UTF-8 byte shows as U+FFFD), and one table per sheet in the columns
// and order of the CSV and JSON reports. Each table has a frozen header row, an autofilter
// over its rows, columns as wide as their longest text, a page setup that prints on A4
// landscape one page wide with the header repeated, and a bold total row whose SUBTOTAL
// formulas carry their computed values (so a reader that does not calculate sees them too,
// and a filter in Excel sums only the rows it shows).
//
// The library writes the workbook to a file of its own choosing, so it goes to a private
// temporary file first; its bytes are then written as every report is (writeOutputFile):
// complete under the final name or not there, a previous file kept on any failure.

/// The analysis workbook. Mode "full": sheets Summary, Ranges, Pages (with a subtotal row
/// after each input file's pages); "short": Summary alone. Summary holds the summary table
/// with its total row, then the total page count and the source files. With colour
/// detection the tables carry the color and print_cost columns as the reports do. When
/// the analysis left files out, a sheet Skipped lists them with the reason.
/// Errors: "unsupported report mode: <mode>" before anything is written; "write workbook:
/// <library's words>"; the file errors of writeOutputFile.
base::Result<void> writeXLSX(const std::string& path, std::string_view mode,
                             const inspect::Result& result);

/// The split workbook: sheet Summary (mode, total pages, duration, source files) and sheet
/// Files, one row per produced PDF: the report's item columns, then the merged pages it
/// holds and its prices, with a total row. Errors as writeXLSX.
base::Result<void> writeSplitXLSX(const std::string& path, const split::Report& report);

}  // namespace report
