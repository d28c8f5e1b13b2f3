#!/usr/bin/env bash
# Times `sheetsort report` writing the Excel workbook (-f xlsx) against the CSV report
# (-f csv, the default) of one large PDF, full mode, and prints the workbook's sheets as
# text from openpyxl (the first rows of each).
#
# Usage: bench/workbook_bench.sh <path-to-sheetsort> [runs]
#
#   runs          timed runs of each format, alternating (default 5), after one untimed
#                 warm-up run of each
#
# Environment:
#   BENCH_PAGES   pages of the generated input (default 10000)
#   BENCH_MB      its size in MB of 1,000,000 bytes (default 100)
#   BENCH_DATA    folder that caches the input (default build/bench-data)
#   BENCH_TOOLS   folder holding make_bench_pdf and peak_rss; by default they are built
#                 (Release) in build/bench-tools
#
# Each run prints the time of its analysis (-t); the rest of the run is the writing of the
# report. Figures: the medians of the whole runs and of the writing alone.
# Target: a workbook run takes at most 3 times a CSV run (the time the user waits); the
# ratio of the writing alone is printed beside it.
# Exit status: 0 when the target is met, 1 when it is missed or a run fails, 2 for a usage
# error.

set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_arguments "${BASH_SOURCE[0]}" "$@"

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 <path-to-sheetsort> [runs]" >&2
  exit 2
fi
[[ -x "$1" ]] || die "not an executable: $1"
sheetsort=$(realpath "$1")
runs=${2:-5}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "runs must be a positive whole number" >&2; exit 2; }

bench_tools
pages=${BENCH_PAGES:-10000}
mb=${BENCH_MB:-100}
bench_input "$pages" "$mb"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
settings=$bench_repo/samples/sheetprefs.json

# run FORMAT: one timed run; appends "whole analyze" (seconds) to $tmp/FORMAT.times.
run() {
  local format=$1 start end
  start=$(date +%s.%N)
  "$sheetsort" report -c "$settings" -t -f "$format" -o "$tmp/r.$format" "$pdf" 2>"$tmp/err" ||
    { cat "$tmp/err" >&2; die "report -f $format failed"; }
  end=$(date +%s.%N)
  # "[time] report analyze = 1234 ms": the analysis alone.
  local analyze
  analyze=$(awk '/report analyze/ { print $(NF - 1) / 1000 }' "$tmp/err")
  [[ -n "$analyze" ]] || die "no analysis time in: $(cat "$tmp/err")"
  echo "$(echo "$end - $start" | bc -l) $analyze" >>"$tmp/$format.times"
}

run csv
run xlsx
rm -f "$tmp/csv.times" "$tmp/xlsx.times"
for ((i = 0; i < runs; i++)); do
  run csv
  run xlsx
done

median() {  # column of $tmp/FORMAT.times: 1 whole, 2 analyze, 3 writing (whole - analyze)
  awk -v c="$2" '{ print (c == 3 ? $1 - $2 : $c) }' "$tmp/$1.times" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
csv_whole=$(median csv 1)
csv_write=$(median csv 3)
xlsx_whole=$(median xlsx 1)
xlsx_write=$(median xlsx 3)
printf 'input: %s (%d pages), %d runs of each, medians\n' "$pdf" "$pages" "$runs"
printf 'csv:  whole run %.3f s, writing %.3f s, file %d bytes\n' "$csv_whole" "$csv_write" "$(stat -c %s "$tmp/r.csv")"
printf 'xlsx: whole run %.3f s, writing %.3f s, file %d bytes\n' "$xlsx_whole" "$xlsx_write" "$(stat -c %s "$tmp/r.xlsx")"
whole_ratio=$(echo "$xlsx_whole / $csv_whole" | bc -l)
write_ratio=$(echo "$xlsx_write / $csv_write" | bc -l)
printf 'ratio xlsx/csv: whole run %.2f, writing alone %.2f\n' "$whole_ratio" "$write_ratio"

if /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then
  /usr/bin/python3 - "$tmp/r.xlsx" <<'EOF'
import sys
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1], data_only=True)
for ws in wb:
    print(f"--- sheet {ws.title}: {ws.max_row} rows")
    for row in ws.iter_rows(min_row=1, max_row=min(ws.max_row, 6), values_only=True):
        print(" | ".join("" if v is None else str(v) for v in row))
    if ws.max_row > 6:
        print("...")
        for row in ws.iter_rows(min_row=ws.max_row, max_row=ws.max_row, values_only=True):
            print(" | ".join("" if v is None else str(v) for v in row))
EOF
fi

if (($(echo "$whole_ratio <= 3" | bc -l))); then
  echo "target met: the workbook's run takes at most 3 times the CSV's"
else
  echo "target missed: the workbook's run takes more than 3 times the CSV's"
  exit 1
fi
