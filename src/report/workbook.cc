#include "report/workbook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "base/utf16.h"
#endif

#include "base/file.h"
#include "base/interrupt.h"
#include "base/text.h"
#include "report/analysis_report.h"
#include "report/output_file.h"

namespace report {
namespace {

/// How a column's numbers show, and what its total row holds.
enum class Kind {
  kText,
  kCount,  ///< whole number, "0"
  kMM,     ///< millimetres, "0.0"
  kArea,   ///< square metres, "0.00"
  kMoney,  ///< "#,##0.00"
};

enum class Total {
  kNone,
  kSum,    ///< SUBTOTAL(9, ...): the sum of the rows shown
  kCount,  ///< SUBTOTAL(2, ...): how many rows shown hold a number (pages per file)
};

struct Column {
  const char* name;
  Kind kind;
  Total total = Total::kNone;
};

/// A cell's content: nothing, text or a number.
using Value = std::variant<std::monostate, std::string, double>;

/// Sums of money and areas are cached to two decimals, without the noise of binary sums.
double cents(double v) { return std::round(v * 100) / 100; }

/// Text as the workbook's XML can hold it: invalid UTF-8 bytes become U+FFFD.
std::string validText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    base::DecodedRune r = base::DecodeRune(s);
    if (r.valid) {
      out.append(s.substr(0, r.size));
    } else {
      base::AppendRune(out, U'\uFFFD');
    }
    s.remove_prefix(r.size);
  }
  return out;
}

/// Characters a text takes on screen, East Asian wide characters counted twice.
std::size_t displayWidth(std::string_view s) {
  std::size_t width = 0;
  while (!s.empty()) {
    base::DecodedRune r = base::DecodeRune(s);
    width += r.rune >= 0x1100 && (r.rune <= 0x115F || (r.rune >= 0x2E80 && r.rune <= 0xA4CF) ||
                                  (r.rune >= 0xAC00 && r.rune <= 0xD7A3) ||
                                  (r.rune >= 0xF900 && r.rune <= 0xFAFF) ||
                                  (r.rune >= 0xFF00 && r.rune <= 0xFF60) || r.rune >= 0x20000)
                 ? 2
                 : 1;
    s.remove_prefix(r.size);
  }
  return width;
}

/// "A1"-style name of a cell; rows and columns from 0.
std::string cellName(std::size_t row, std::size_t col) {
  std::string letters;
  for (std::size_t c = col + 1; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  return letters + std::to_string(row + 1);
}

/// A path as the library can open it. On Windows it opens files with fopen(), which reads
/// names in the ANSI code page, not UTF-8: a temporary folder below a user name in Cyrillic
/// is given by its short (8.3) name where the volume has one, else in the ANSI code page,
/// which holds such a name on a machine set up for its language. Elsewhere unchanged.
std::string libraryPath(const std::string& path) {
#ifdef _WIN32
  const bool ascii = std::all_of(path.begin(), path.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return path;
  std::wstring wide = base::Widen(path);
  if (DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0); n > 0) {
    std::wstring shortName(n, L'\0');
    n = GetShortPathNameW(wide.c_str(), shortName.data(), n);
    if (n > 0 && n < shortName.size()) {
      shortName.resize(n);
      wide = shortName;
    }
  }
  BOOL lossy = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0,
                                       nullptr, &lossy);
  if (size <= 0 || lossy) return path;  // the library's error then names the failure
  std::string ansi(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, ansi.data(), size, nullptr,
                      nullptr);
  ansi.resize(static_cast<std::size_t>(size - 1));
  return ansi;
#else
  return path;
#endif
}

/// Owns the library's workbook and remembers the first error any call returned, so that
/// the sheets are written straight through and the error is looked at once at the end.
class Book {
 public:
  explicit Book(const std::string& file) {
    tmpdir_ = libraryPath(base::TempDirectory());
    lxw_workbook_options options{};
    // The library's own scratch files go to the system's folder for them: its default,
    // tmpfile(), writes to the root of the drive on Windows, which a user may not write.
    options.tmpdir = tmpdir_.data();
    book_ = workbook_new_opt(libraryPath(file).c_str(), &options);
    if (book_ == nullptr) {
      err_ = LXW_ERROR_CREATING_XLSX_FILE;
      return;
    }
    bold_ = format("@", true);
    for (bool b : {false, true}) {
      formats_[b][static_cast<int>(Kind::kText)] = b ? bold_ : nullptr;
      formats_[b][static_cast<int>(Kind::kCount)] = format("0", b);
      formats_[b][static_cast<int>(Kind::kMM)] = format("0.0", b);
      formats_[b][static_cast<int>(Kind::kArea)] = format("0.00", b);
      formats_[b][static_cast<int>(Kind::kMoney)] = format("#,##0.00", b);
    }
  }
  ~Book() {
    if (book_ != nullptr) workbook_close(book_);
  }
  Book(const Book&) = delete;
  Book& operator=(const Book&) = delete;

  lxw_worksheet* sheet(const char* name) {
    if (book_ == nullptr) return nullptr;
    lxw_worksheet* ws = workbook_add_worksheet(book_, name);
    if (ws == nullptr) note(LXW_ERROR_MEMORY_MALLOC_FAILED);
    return ws;
  }
  lxw_format* cellFormat(Kind kind, bool bold) const {
    return formats_[bold][static_cast<int>(kind)];
  }
  lxw_format* bold() const { return bold_; }
  void note(lxw_error e) {
    if (err_ == LXW_NO_ERROR) err_ = e;
  }
  lxw_error error() const { return err_; }

  /// Writes the file; the first error of the whole workbook, or of the writing.
  lxw_error close() {
    if (book_ == nullptr) return err_;
    lxw_error closed = workbook_close(book_);
    book_ = nullptr;
    note(closed);
    return err_;
  }

 private:
  lxw_format* format(const char* numFormat, bool bold) {
    lxw_format* f = workbook_add_format(book_);
    if (f == nullptr) {
      note(LXW_ERROR_MEMORY_MALLOC_FAILED);
      return nullptr;
    }
    if (std::string_view(numFormat) != "@") format_set_num_format(f, numFormat);
    if (bold) format_set_bold(f);
    return f;
  }

  std::string tmpdir_;
  lxw_workbook* book_ = nullptr;
  lxw_format* bold_ = nullptr;
  lxw_format* formats_[2][5] = {};
  lxw_error err_ = LXW_NO_ERROR;
};

/// One sheet holding one table: the header in the first row, rows of values, subtotal rows
/// and a total row; lines below the table may follow. Widths are measured on the way and
/// set, with the page setup, by layout().
class Sheet {
 public:
  Sheet(Book& book, const char* name, std::vector<Column> columns)
      : book_(book), ws_(book.sheet(name)), columns_(std::move(columns)),
        widths_(columns_.size(), 0), sums_(columns_.size(), 0), counts_(columns_.size(), 0),
        groupSums_(sums_), groupCounts_(counts_) {
    for (std::size_t c = 0; c < columns_.size(); ++c) text(0, c, columns_[c].name, book_.bold());
  }

  void addRow(const std::vector<Value>& values) {
    for (std::size_t c = 0; c < values.size() && c < columns_.size(); ++c) {
      if (const auto* s = std::get_if<std::string>(&values[c])) {
        text(row_, c, *s, nullptr);
      } else if (const auto* d = std::get_if<double>(&values[c])) {
        number(row_, c, *d, book_.cellFormat(columns_[c].kind, false));
        sums_[c] += *d;
        groupSums_[c] += *d;
        ++counts_[c];
        ++groupCounts_[c];
      }
    }
    ++row_;
  }

  /// A bold row labelled `label` with the subtotals of the rows since the last subtotal.
  void addSubtotal(const std::string& label) {
    totalRow(label, groupStart_, groupSums_, groupCounts_);
    groupStart_ = row_;
    std::fill(groupSums_.begin(), groupSums_.end(), 0);
    std::fill(groupCounts_.begin(), groupCounts_.end(), 0);
  }

  /// Ends the table with the row "total" over all rows (unless `withTotal` is false) (SUBTOTAL leaves the subtotal rows
  /// out), the filter over the header and the rows above it, and the frozen header.
  /// Returns the row after the total.
  std::size_t endTable(bool withTotal = true) {
    const std::size_t lastRow = std::max<std::size_t>(row_ - 1, 1);
    if (withTotal) totalRow("total", 1, sums_, counts_);
    if (ws_ != nullptr) {
      book_.note(worksheet_autofilter(ws_, 0, 0, static_cast<lxw_row_t>(lastRow),
                                      static_cast<lxw_col_t>(columns_.size() - 1)));
      worksheet_freeze_panes(ws_, 1, 0);
    }
    return row_;
  }

  void text(std::size_t row, std::size_t col, const std::string& s, lxw_format* f) {
    if (ws_ == nullptr) return;
    std::string valid = validText(s);
    book_.note(worksheet_write_string(ws_, static_cast<lxw_row_t>(row),
                                      static_cast<lxw_col_t>(col), valid.c_str(), f));
    widen(col, displayWidth(valid));
  }

  void number(std::size_t row, std::size_t col, double v, lxw_format* f) {
    if (ws_ == nullptr) return;
    book_.note(worksheet_write_number(ws_, static_cast<lxw_row_t>(row),
                                      static_cast<lxw_col_t>(col), v, f));
    widen(col, numberWidth(v));
  }

  /// Column widths and the print setup: A4 landscape, one page wide, header repeated.
  void layout() {
    if (ws_ == nullptr) return;
    for (std::size_t c = 0; c < widths_.size(); ++c) {
      const auto width = static_cast<double>(std::clamp<std::size_t>(widths_[c] + 2, 8, 80));
      book_.note(worksheet_set_column(ws_, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                      width, nullptr));
    }
    worksheet_set_landscape(ws_);
    worksheet_set_paper(ws_, 9);  // A4
    worksheet_fit_to_pages(ws_, 1, 0);
    book_.note(worksheet_repeat_rows(ws_, 0, 0));
  }

 private:
  static std::size_t numberWidth(double v) {
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%.2f", v);
    const std::size_t digits = n > 0 ? static_cast<std::size_t>(n) : 0;
    return digits + digits / 3;  // room for the thousands separators
  }

  void widen(std::size_t col, std::size_t width) {
    if (col >= widths_.size()) widths_.resize(col + 1, 0);
    widths_[col] = std::max(widths_[col], width);
  }

  void totalRow(const std::string& label, std::size_t firstRow, const std::vector<double>& sums,
                const std::vector<int64_t>& counts) {
    text(row_, 0, label, book_.bold());
    for (std::size_t c = 1; c < columns_.size() && ws_ != nullptr; ++c) {
      if (columns_[c].total == Total::kNone) continue;
      const bool count = columns_[c].total == Total::kCount;
      double cached = count ? static_cast<double>(counts[c]) : sums[c];
      // Money and areas carry two decimals: their sums are cached without binary noise.
      if (columns_[c].kind == Kind::kMoney || columns_[c].kind == Kind::kArea) cached = cents(cached);
      // With no rows above, the range would have to run backwards: the total is plain 0.
      std::string formula = "=0";
      if (row_ > firstRow) {
        formula = std::string("=SUBTOTAL(") + (count ? "2," : "9,") + cellName(firstRow, c) +
                  ":" + cellName(row_ - 1, c) + ")";
      }
      book_.note(worksheet_write_formula_num(ws_, static_cast<lxw_row_t>(row_),
                                             static_cast<lxw_col_t>(c), formula.c_str(),
                                             book_.cellFormat(columns_[c].kind, true), cached));
      widen(c, numberWidth(cached));
    }
    ++row_;
  }

  Book& book_;
  lxw_worksheet* ws_;
  std::vector<Column> columns_;
  std::vector<std::size_t> widths_;
  std::size_t row_ = 1;
  std::size_t groupStart_ = 1;
  std::vector<double> sums_;
  std::vector<int64_t> counts_;
  std::vector<double> groupSums_;
  std::vector<int64_t> groupCounts_;
};

Value num(double v) { return v; }
Value num(int64_t v) { return static_cast<double>(v); }
Value textOrNone(const std::string& s) {
  if (s.empty()) return std::monostate{};
  return s;
}

void summarySheet(Book& book, const inspect::Result& result) {
  const inspect::Summary& s = result.Summary;
  std::vector<Column> cols = {{"format_name", Kind::kText},
                              {"page_count", Kind::kCount, Total::kSum},
                              {"width_mm", Kind::kMM},
                              {"height_mm", Kind::kMM},
                              {"std", Kind::kText},
                              {"color_cost", Kind::kMoney, Total::kSum},
                              {"bw_cost", Kind::kMoney, Total::kSum},
                              {"roll", Kind::kText},
                              {"total_area_m2", Kind::kArea, Total::kSum}};
  if (s.ColorDetected) {
    cols.push_back({"color", Kind::kText});
    cols.push_back({"print_cost", Kind::kMoney, Total::kSum});
  }
  Sheet sheet(book, "Summary", cols);
  for (const inspect::SummaryRecord& item : s.Items) {
    std::vector<Value> row = {item.FormatName,    num(item.PageCount), num(item.WidthMM),
                              num(item.HeightMM), item.Std,            num(item.ColorCost),
                              num(item.BWCost),   textOrNone(item.Roll),
                              num(item.TotalAreaM2)};
    if (s.ColorDetected) row.insert(row.end(), {item.Color, num(item.PrintCost)});
    sheet.addRow(row);
  }
  std::size_t row = sheet.endTable() + 1;
  sheet.text(row, 0, "total_pages", book.bold());
  sheet.number(row++, 1, static_cast<double>(s.TotalPages), book.cellFormat(Kind::kCount, false));
  std::vector<std::string> files = sourceFilesFromPages(result.Pages);
  if (!files.empty()) {
    sheet.text(row, 0, "source_files", book.bold());
    for (const std::string& f : files) sheet.text(row++, 1, f, nullptr);
  }
  sheet.layout();
}

void rangesSheet(Book& book, const std::vector<inspect::RangeRecord>& ranges) {
  const bool color = !ranges.empty() && !ranges.front().Color.empty();
  std::vector<Column> cols = {{"merged_page_start", Kind::kCount},
                              {"merged_page_end", Kind::kCount},
                              {"page_count", Kind::kCount, Total::kSum},
                              {"format_name", Kind::kText},
                              {"width_mm", Kind::kMM},
                              {"height_mm", Kind::kMM},
                              {"std", Kind::kText},
                              {"color_cost", Kind::kMoney, Total::kSum},
                              {"bw_cost", Kind::kMoney, Total::kSum},
                              {"roll", Kind::kText}};
  if (color) {
    cols.push_back({"color", Kind::kText});
    cols.push_back({"print_cost", Kind::kMoney, Total::kSum});
  }
  Sheet sheet(book, "Ranges", cols);
  for (const inspect::RangeRecord& r : ranges) {
    std::vector<Value> row = {num(r.MergedPageStart), num(r.MergedPageEnd), num(r.PageCount),
                              r.FormatName,           num(r.WidthMM),       num(r.HeightMM),
                              r.Std,                  num(r.ColorCost),     num(r.BWCost),
                              textOrNone(r.Roll)};
    if (color) row.insert(row.end(), {r.Color, num(r.PrintCost)});
    sheet.addRow(row);
  }
  sheet.endTable();
  sheet.layout();
}

void pagesSheet(Book& book, const std::vector<inspect::PageRecord>& pages) {
  const bool color = !pages.empty() && !pages.front().Color.empty();
  // The subtotal rows count the pages in the source_page column.
  std::vector<Column> cols = {{"source_file", Kind::kText},
                              {"source_page", Kind::kCount, Total::kCount},
                              {"merged_page", Kind::kCount},
                              {"width_mm", Kind::kMM},
                              {"height_mm", Kind::kMM},
                              {"format_name", Kind::kText},
                              {"std", Kind::kText},
                              {"color_cost", Kind::kMoney, Total::kSum},
                              {"bw_cost", Kind::kMoney, Total::kSum},
                              {"roll", Kind::kText}};
  if (color) {
    cols.push_back({"color", Kind::kText});
    cols.push_back({"print_cost", Kind::kMoney, Total::kSum});
  }
  Sheet sheet(book, "Pages", cols);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const inspect::PageRecord& p = pages[i];
    std::vector<Value> row = {p.SourceFile,  num(p.SourcePage), num(p.MergedPage),
                              num(p.WidthMM), num(p.HeightMM),  p.FormatName,
                              p.Std,         num(p.ColorCost),  num(p.BWCost),
                              textOrNone(p.Roll)};
    if (color) row.insert(row.end(), {p.Color, num(p.PrintCost)});
    sheet.addRow(row);
    // An input's pages are consecutive: its subtotal follows its last page.
    const bool lastOfFile = i + 1 == pages.size() || pages[i + 1].MergedPage <= p.MergedPage ||
                            pages[i + 1].SourceFile != p.SourceFile ||
                            pages[i + 1].SourcePage != p.SourcePage + 1;
    if (lastOfFile) sheet.addSubtotal("subtotal: " + p.SourceFile);
  }
  sheet.endTable();
  sheet.layout();
}

void skippedSheet(Book& book, const std::vector<inspect::SkippedFile>& skipped) {
  Sheet sheet(book, "Skipped", {{"source_file", Kind::kText}, {"reason", Kind::kText}});
  for (const inspect::SkippedFile& f : skipped) sheet.addRow({f.SourceFile, f.Reason});
  sheet.endTable(false);
  sheet.layout();
}

void splitSummarySheet(Book& book, const split::Report& report) {
  // A sheet of labelled values, no table: the label column and one value column.
  Sheet sheet(book, "Summary", {{"mode", Kind::kText}, {report.Mode.c_str(), Kind::kText}});
  std::size_t row = 1;
  sheet.text(row, 0, "total_pages", book.bold());
  sheet.number(row++, 1, static_cast<double>(report.TotalPages), book.cellFormat(Kind::kCount, false));
  sheet.text(row, 0, "total_duration_ms", book.bold());
  sheet.number(row++, 1, static_cast<double>(report.TotalDurationMS),
               book.cellFormat(Kind::kCount, false));
  if (report.SourceFiles && !report.SourceFiles->empty()) {
    sheet.text(row, 0, "source_files", book.bold());
    for (const std::string& f : *report.SourceFiles) sheet.text(row++, 1, f, nullptr);
  }
  sheet.layout();
}

void filesSheet(Book& book, const split::Report& report) {
  const bool color = !report.Items.empty() && !report.Items.front().Color.empty();
  std::vector<Column> cols = {{"output_file", Kind::kText},
                              {"format_name", Kind::kText},
                              {"std", Kind::kText},
                              {"page_count", Kind::kCount, Total::kSum},
                              {"width_mm", Kind::kMM},
                              {"height_mm", Kind::kMM},
                              {"roll", Kind::kText}};
  if (color) cols.push_back({"color", Kind::kText});
  cols.push_back({"merged_pages", Kind::kText});
  cols.push_back({"color_cost", Kind::kMoney, Total::kSum});
  cols.push_back({"bw_cost", Kind::kMoney, Total::kSum});
  if (color) cols.push_back({"print_cost", Kind::kMoney, Total::kSum});
  Sheet sheet(book, "Files", cols);
  for (const split::ItemReport& item : report.Items) {
    std::vector<Value> row = {item.OutputFile,    item.FormatName,    item.Std,
                              num(item.PageCount), num(item.WidthMM), num(item.HeightMM),
                              textOrNone(item.Roll)};
    if (color) row.push_back(item.Color);
    row.push_back(item.MergedPages);
    row.push_back(num(item.ColorCost));
    row.push_back(num(item.BWCost));
    if (color) row.push_back(num(item.PrintCost));
    sheet.addRow(row);
  }
  sheet.endTable();
  sheet.layout();
}

/// Makes the workbook with `fill` in a private temporary file, then writes its bytes to
/// `path` as every report is written.
base::Result<void> writeWorkbook(const std::string& path,
                                 const std::function<void(Book&)>& fill) {
  auto scratch = base::CreateGuardedTempFile(base::TempDirectory(), "sheetsort-workbook-", ".xlsx",
                                             base::TempKind::kScratch);
  if (!scratch) return base::Fail("write workbook", scratch.error());
  // The library opens the file itself, by name, with fopen(), whose sharing a file the
  // system is to remove on close does not allow: on Windows the name is only reserved here,
  // and the library makes the file afresh under it.
  scratch->file.reset();
  scratch->hold.Close();
  struct removeScratch {
    const std::string& path;
    ~removeScratch() { (void)base::RemoveFile(path); }
  } remover{scratch->path};

  lxw_error err = LXW_NO_ERROR;
  {
    Book book(scratch->path);
    fill(book);
    err = book.close();
  }
  if (err != LXW_NO_ERROR) return base::Fail(std::string("write workbook: ") + lxw_strerror(err));

  auto in = base::OpenFile(scratch->path, "rb");
  if (!in) return base::Fail("write workbook: read back", in.error());
  std::string bytes;
  char buf[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, in->get())) > 0) bytes.append(buf, n);
  if (std::ferror(in->get())) return base::Fail("write workbook: read back failed");
  in->reset();
  return writeOutputFile(path, bytes);
}

}  // namespace

base::Result<void> writeXLSX(const std::string& path, std::string_view mode,
                             const inspect::Result& result) {
  if (mode != "full" && mode != "short") {
    return base::Fail("unsupported report mode: " + std::string(mode));
  }
  return writeWorkbook(path, [&](Book& book) {
    summarySheet(book, result);
    if (mode == "full") {
      rangesSheet(book, result.Ranges);
      pagesSheet(book, result.Pages);
    }
    if (result.Skipped) skippedSheet(book, *result.Skipped);
  });
}

base::Result<void> writeSplitXLSX(const std::string& path, const split::Report& report) {
  return writeWorkbook(path, [&](Book& book) {
    splitSummarySheet(book, report);
    filesSheet(book, report);
    if (report.Skipped) skippedSheet(book, *report.Skipped);
  });
}

}  // namespace report
