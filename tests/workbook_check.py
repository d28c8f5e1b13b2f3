#!/usr/bin/env python3
"""Reads a workbook sheetsort wrote back with openpyxl and checks it, cell by cell, against
the JSON report of the same run.

  workbook_check.py report WORKBOOK JSON MODE
  workbook_check.py split WORKBOOK SPLIT_JSON ANALYSIS_JSON

For a split, ANALYSIS_JSON is the full JSON report of the same inputs: each file's merged
pages must be the pages of its format, and its prices the sums of those pages' prices.
Prints every difference and exits 1 when there is one; exits 3 when openpyxl is missing.
"""

import json
import sys

try:
    import openpyxl
except ImportError:
    print("openpyxl is not installed (python3-openpyxl)")
    sys.exit(3)

problems = []

FORMATS = {"count": "0", "mm": "0.0", "area": "0.00", "money": "#,##0.00"}


def fail(where, text):
    problems.append(f"{where}: {text}")


def same_number(a, b):
    return isinstance(a, (int, float)) and not isinstance(a, bool) and abs(a - b) < 1e-9


def check_cell(ws, row, col, expected, kind, where):
    """Row and column from 1. `expected` None means an empty cell."""
    cell = ws.cell(row=row, column=col)
    label = f"{where} {cell.coordinate}"
    if expected is None:
        if cell.value not in (None, ""):
            fail(label, f"expected empty, found {cell.value!r}")
        return
    if kind == "text":
        if cell.value != expected:
            fail(label, f"expected {expected!r}, found {cell.value!r}")
        return
    if not same_number(cell.value, expected):
        fail(label, f"expected the number {expected!r}, found {cell.value!r}")
    if cell.number_format != FORMATS[kind]:
        fail(label, f"number format {cell.number_format!r}, expected {FORMATS[kind]!r}")


def check_layout(ws, columns, last_row):
    where = ws.title
    header = [ws.cell(row=1, column=c + 1).value for c in range(len(columns))]
    if header != [name for name, _ in columns]:
        fail(where, f"header {header}, expected {[n for n, _ in columns]}")
    if ws.cell(row=1, column=len(columns) + 1).value is not None:
        fail(where, "a column beyond the header")
    if ws.freeze_panes != "A2":
        fail(where, f"frozen at {ws.freeze_panes!r}, expected the header row (A2)")
    last_col = openpyxl.utils.get_column_letter(len(columns))
    want = f"A1:{last_col}{max(last_row, 2)}"
    if ws.auto_filter.ref != want:
        fail(where, f"autofilter {ws.auto_filter.ref!r}, expected {want!r}")
    ps = ws.page_setup
    if ps.orientation != "landscape" or str(ps.paperSize) != "9":
        fail(where, f"page setup {ps.orientation} paper {ps.paperSize}, expected landscape A4 (9)")
    # fitToWidth left out means 1, its default.
    if not ws.sheet_properties.pageSetUpPr.fitToPage or ps.fitToWidth not in (None, 1, "1") or \
            ps.fitToHeight not in (0, "0"):
        fail(where, f"fit to {ps.fitToWidth} x {ps.fitToHeight} pages, expected one page wide")
    if ws.print_title_rows not in ("1:1", "$1:$1"):
        fail(where, f"repeated rows {ws.print_title_rows!r}, expected the header row")
    for c, (name, _) in enumerate(columns):
        letter = openpyxl.utils.get_column_letter(c + 1)
        width = ws.column_dimensions[letter].width
        longest = max(len(str(ws.cell(row=r, column=c + 1).value or ""))
                      for r in range(1, ws.max_row + 1) if ws.cell(row=r, column=c + 1).data_type == "s")
        if width is None or width < longest:
            fail(where, f"column {name} is {width} wide, its longest text {longest}")


def check_total(ws, wsv, row, first, last, columns, sums, label, where):
    """A total or subtotal row: `label`, SUBTOTAL formulas over rows first..last, cached sums."""
    if wsv.cell(row=row, column=1).value != label:
        fail(where, f"row {row} label {wsv.cell(row=row, column=1).value!r}, expected {label!r}")
    if not ws.cell(row=row, column=1).font.b:
        fail(where, f"row {row} is not bold")
    for c, (name, kind) in enumerate(columns):
        if name not in sums:
            continue
        func, value = sums[name]
        letter = openpyxl.utils.get_column_letter(c + 1)
        formula = ws.cell(row=row, column=c + 1).value
        want = f"=SUBTOTAL({func},{letter}{first}:{letter}{last})"
        if formula != want:
            fail(f"{where} {letter}{row}", f"formula {formula!r}, expected {want!r}")
        expected = round(value, 2) if kind in ("money", "area") else value
        check_cell(wsv, row, c + 1, expected, kind, f"{where} cached")
        cached = wsv.cell(row=row, column=c + 1).value
        if kind in ("money", "area") and isinstance(cached, float) and cached != round(cached, 2):
            fail(f"{where} {letter}{row}", f"cached {cached!r} is not to two decimals")


def base_columns(color):
    summary = [("format_name", "text"), ("page_count", "count"), ("width_mm", "mm"),
               ("height_mm", "mm"), ("std", "text"), ("color_cost", "money"),
               ("bw_cost", "money"), ("roll", "text"), ("total_area_m2", "area")]
    ranges = [("merged_page_start", "count"), ("merged_page_end", "count"),
              ("page_count", "count"), ("format_name", "text"), ("width_mm", "mm"),
              ("height_mm", "mm"), ("std", "text"), ("color_cost", "money"),
              ("bw_cost", "money"), ("roll", "text")]
    pages = [("source_file", "text"), ("source_page", "count"), ("merged_page", "count"),
             ("width_mm", "mm"), ("height_mm", "mm"), ("format_name", "text"),
             ("std", "text"), ("color_cost", "money"), ("bw_cost", "money"), ("roll", "text")]
    if color:
        extra = [("color", "text"), ("print_cost", "money")]
        summary, ranges, pages = summary + extra, ranges + extra, pages + extra
    return summary, ranges, pages


def check_rows(ws, columns, records, first_row, where):
    for i, rec in enumerate(records):
        for c, (name, kind) in enumerate(columns):
            value = rec.get(name)
            if name == "roll" and value == "":
                value = None
            check_cell(ws, first_row + i, c + 1, value, kind, f"{where} row of {rec}")


def sums_of(records, columns, count_column=None):
    sums = {}
    for name, kind in columns:
        if kind == "money" or name in ("page_count", "total_area_m2"):
            sums[name] = (9, sum(r[name] for r in records))
    if count_column:
        sums[count_column] = (2, len(records))
    return sums


def check_report(path, json_path, mode):
    data = json.load(open(json_path, encoding="utf-8"))
    wb = openpyxl.load_workbook(path)
    wbv = openpyxl.load_workbook(path, data_only=True)
    summary = data["summary"]
    color = "total_print_cost" in summary
    want_sheets = ["Summary"] + (["Ranges", "Pages"] if mode == "full" else [])
    if "skipped_files" in data:
        want_sheets.append("Skipped")
    if wb.sheetnames != want_sheets:
        fail("workbook", f"sheets {wb.sheetnames}, expected {want_sheets}")
        return
    scols, rcols, pcols = base_columns(color)

    ws, wsv = wb["Summary"], wbv["Summary"]
    items = summary["items"]
    check_rows(wsv, scols, items, 2, "Summary")
    total = 2 + len(items)
    check_total(ws, wsv, total, 2, total - 1, scols, sums_of(items, scols), "total", "Summary")
    if items and abs(sum(i["page_count"] for i in items) - summary["total_pages"]) > 0:
        fail("Summary", "the items' pages do not add up to total_pages")
    if color:
        cached = wsv.cell(row=total, column=len(scols)).value
        if not same_number(cached, round(summary["total_print_cost"], 2)):
            fail("Summary", f"cached print cost {cached!r}, JSON total_print_cost "
                            f"{summary['total_print_cost']!r}")
    check_layout(ws, scols, total - 1)
    row = total + 2
    check_cell(wsv, row, 1, "total_pages", "text", "Summary")
    check_cell(wsv, row, 2, summary["total_pages"], "count", "Summary")
    files = []
    for p in data.get("pages", []):
        name = p["source_file"].strip()
        if name and name not in files:
            files.append(name)
    if mode == "full":
        if files:
            check_cell(wsv, row + 1, 1, "source_files", "text", "Summary")
        for i, f in enumerate(files):
            check_cell(wsv, row + 1 + i, 2, f, "text", "Summary source files")

    if mode == "full":
        ws, wsv = wb["Ranges"], wbv["Ranges"]
        ranges = data["ranges"]
        check_rows(wsv, rcols, ranges, 2, "Ranges")
        total = 2 + len(ranges)
        check_total(ws, wsv, total, 2, total - 1, rcols, sums_of(ranges, rcols), "total", "Ranges")
        check_layout(ws, rcols, total - 1)

        # Pages: each input's pages, then its subtotal row; the total at the end.
        ws, wsv = wb["Pages"], wbv["Pages"]
        pages = data["pages"]
        row, start, group = 2, 2, []
        for i, p in enumerate(pages):
            check_rows(wsv, pcols, [p], row, "Pages")
            group.append(p)
            row += 1
            nxt = pages[i + 1] if i + 1 < len(pages) else None
            if nxt is None or nxt["source_file"] != p["source_file"] or \
                    nxt["source_page"] != p["source_page"] + 1:
                check_total(ws, wsv, row, start, row - 1, pcols,
                            sums_of(group, pcols, "source_page"),
                            "subtotal: " + p["source_file"], "Pages")
                row += 1
                start, group = row, []
        check_total(ws, wsv, row, 2, row - 1, pcols, sums_of(pages, pcols, "source_page"),
                    "total", "Pages")
        check_layout(ws, pcols, row - 1)
        if wsv.max_row != row:
            fail("Pages", f"{wsv.max_row} rows, expected {row}")

    if "skipped_files" in data:
        check_skipped(wb, wbv, data["skipped_files"])


def check_skipped(wb, wbv, skipped):
    ws, wsv = wb["Skipped"], wbv["Skipped"]
    cols = [("source_file", "text"), ("reason", "text")]
    check_rows(wsv, cols, skipped, 2, "Skipped")
    if wsv.max_row != 1 + len(skipped):
        fail("Skipped", f"{wsv.max_row} rows, expected {1 + len(skipped)}")
    check_layout(ws, cols, 1 + len(skipped))


def page_numbers(text):
    pages = []
    for part in text.split(", "):
        first, _, last = part.partition("-")
        pages.extend(range(int(first), int(last or first) + 1))
    return pages


def check_split(path, json_path, analysis_path):
    data = json.load(open(json_path, encoding="utf-8"))
    analysis = json.load(open(analysis_path, encoding="utf-8"))
    wb = openpyxl.load_workbook(path)
    wbv = openpyxl.load_workbook(path, data_only=True)
    want_sheets = ["Summary", "Files"] + (["Skipped"] if "skipped_files" in data else [])
    if wb.sheetnames != want_sheets:
        fail("workbook", f"sheets {wb.sheetnames}, expected {want_sheets}")
        return
    if "skipped_files" in data:
        check_skipped(wb, wbv, data["skipped_files"])
    wsv = wbv["Summary"]
    check_cell(wsv, 1, 1, "mode", "text", "Summary")
    check_cell(wsv, 1, 2, data["mode"], "text", "Summary")
    check_cell(wsv, 2, 1, "total_pages", "text", "Summary")
    check_cell(wsv, 2, 2, data["total_pages"], "count", "Summary")
    check_cell(wsv, 3, 1, "total_duration_ms", "text", "Summary")
    # The duration is the workbook's own run's, not the JSON's.
    duration = wsv.cell(row=3, column=2).value
    if not isinstance(duration, (int, float)) or duration < 0 or duration != int(duration):
        fail("Summary B3", f"duration {duration!r} is no whole number of milliseconds")
    for i, f in enumerate(data["source_files"] or []):
        if i == 0:
            check_cell(wsv, 4, 1, "source_files", "text", "Summary")
        check_cell(wsv, 4 + i, 2, f, "text", "Summary source files")

    items = data["items"]
    color = any("color" in item for item in items)
    cols = [("output_file", "text"), ("format_name", "text"), ("std", "text"),
            ("page_count", "count"), ("width_mm", "mm"), ("height_mm", "mm"), ("roll", "text")]
    if color:
        cols.append(("color", "text"))
    cols += [("merged_pages", "text"), ("color_cost", "money"), ("bw_cost", "money")]
    if color:
        cols.append(("print_cost", "money"))
    ws, wsv = wb["Files"], wbv["Files"]
    pages = analysis["pages"]
    seen = []
    rows = []
    for i, item in enumerate(items):
        row = 2 + i
        text = wsv.cell(row=row, column=[n for n, _ in cols].index("merged_pages") + 1).value
        try:
            numbers = page_numbers(text)
        except (ValueError, AttributeError):
            fail("Files", f"row {row} merged pages {text!r}")
            continue
        if len(numbers) != item["page_count"]:
            fail("Files", f"row {row}: {text} is not {item['page_count']} pages")
        seen.extend(numbers)
        held = [pages[n - 1] for n in numbers]
        for p in held:
            if p["format_name"] != item["format_name"] or p.get("color", "") != item.get("color", ""):
                fail("Files", f"row {row}: page {p['merged_page']} is {p['format_name']}")
        full = dict(item)
        full["merged_pages"] = text
        full["color_cost"] = round(sum(p["color_cost"] for p in held), 2)
        full["bw_cost"] = round(sum(p["bw_cost"] for p in held), 2)
        if color:
            full["print_cost"] = round(sum(p["print_cost"] for p in held), 2)
        rows.append(full)
    if sorted(seen) != list(range(1, len(pages) + 1)):
        fail("Files", f"the files hold pages {sorted(seen)}, not each of 1..{len(pages)} once")
    check_rows(wsv, cols, rows, 2, "Files")
    total = 2 + len(items)
    check_total(ws, wsv, total, 2, total - 1, cols, sums_of(rows, cols), "total", "Files")
    check_layout(ws, cols, total - 1)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "report":
        check_report(sys.argv[2], sys.argv[3], sys.argv[4])
    elif len(sys.argv) == 5 and sys.argv[1] == "split":
        check_split(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        print(__doc__)
        sys.exit(2)
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


main()
