#!/usr/bin/env bash
# Compares `sheetsort report` with `pdfinfo -box` (poppler-utils) on one large PDF: both
# read every page's boxes, so pdfinfo is the yardstick for time and peak memory.
#
# Usage: bench/report_vs_pdfinfo.sh <path-to-sheetsort> [runs]
#
#   runs          timed runs of each program, alternating (default 7), after one
#                 untimed warm-up run of each
#
# Environment:
#   BENCH_PAGES   pages of the generated input (default 10000)
#   BENCH_MB      its size in MB of 1,000,000 bytes (default 100)
#   BENCH_DATA    folder that caches the input (default build/bench-data)
#   BENCH_TOOLS   folder holding make_bench_pdf and peak_rss; by default they are built
#                 (Release) in build/bench-tools
#
# Targets: median time ratio sheetsort/pdfinfo <= 1.0 and median peak RSS ratio <= 1.0,
# with the full report written (one row per page, numbered 1 to the page count) and its
# page sizes equal to those pdfinfo reports for the box the settings choose.
# Exit status: 0 when all targets are met, 1 when one is missed or a run fails, 2 for a
# usage error.

set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_arguments "${BASH_SOURCE[0]}" "$@"

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 <path-to-sheetsort> [runs]" >&2
  exit 2
fi
[[ -x "$1" ]] || die "not an executable: $1"
sheetsort=$(realpath "$1")
runs=${2:-7}
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "runs must be a positive whole number" >&2; exit 2; }
pages=${BENCH_PAGES:-10000}
mb=${BENCH_MB:-100}
command -v pdfinfo >/dev/null || die "pdfinfo not found (Debian package poppler-utils)"

bench_tools
bench_input "$pages" "$mb"
counted=$(pdfinfo "$pdf" | awk '$1 == "Pages:" { print $2 }')
[[ "$counted" == "$pages" ]] || die "pdfinfo counts ${counted:-no} pages in $pdf, expected $pages"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
report=$tmp/r.csv

# Runs one program under peak_rss; leaves "<seconds> <KiB> <status> <CPU seconds>" in $tmp/m.
run_sheetsort() {
  rm -f "$report"
  "$rss" -o "$tmp/m" -- "$sheetsort" report -o "$report" "$pdf" >"$tmp/out" 2>&1 || {
    cat "$tmp/out" >&2
    die "sheetsort report failed (status $(awk '{ print $3 }' "$tmp/m" 2>/dev/null))"
  }
}
run_pdfinfo() {
  "$rss" -o "$tmp/m" -- pdfinfo -box -f 1 -l "$pages" "$pdf" >/dev/null 2>"$tmp/out" || {
    cat "$tmp/out" >&2
    die "pdfinfo failed"
  }
}

# Checks the CSV report: after the line "pages" and its header, one row per page with
# merged page numbers 1..pages in order.
check_report() {
  [[ -s "$report" ]] || { echo "report missing or empty"; return 1; }
  awk -F';' -v want="$pages" '
    { sub(/\r$/, "") }
    $0 == "pages" { section = 1; header = 1; rows = 0; bad = 0; next }
    section && header { header = 0; next }
    section { rows++; if ($3 != rows) bad++ }
    END {
      if (!section) { print "no pages section"; exit 1 }
      printf "%d page rows", rows
      if (rows != want) { printf ", expected %d\n", want; exit 1 }
      if (bad) { printf ", %d out of order\n", bad; exit 1 }
      printf ", merged pages 1..%d\n", want
    }' "$report"
}

# Checks every page row's width and height against the box pdfinfo reports for the page,
# the box being the one the settings beside sheetsort choose (crop unless they say
# otherwise): a fast report is only worth something when it is right.
check_sizes() {
  local settings box
  settings=$(dirname "$sheetsort")/sheetprefs.json
  box=$(sed -n 's/.*"useSizeBox"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' "$settings" 2>/dev/null |
    head -n 1 | tr -d '[:space:]' | tr '[:upper:]' '[:lower:]')
  case "$box" in
    media) box=MediaBox ;; trim) box=TrimBox ;; bleed) box=BleedBox ;; art) box=ArtBox ;;
    *) box=CropBox ;;
  esac
  pdfinfo -box -f 1 -l "$pages" "$pdf" >"$tmp/boxes" 2>/dev/null || { echo "pdfinfo failed"; return 1; }
  # Sides in mm rounded to 0.1 (halves away from zero), the longer one as height, then
  # written as whole numbers the way the report writes them.
  awk -v box="$box:" '
    function r1(x) { return int(x * 10 + 0.5) / 10 }
    $3 == box {
      w = r1(($6 - $4) * 0.3527777777777778); h = r1(($7 - $5) * 0.3527777777777778)
      if (w > h) { t = w; w = h; h = t }
      printf "%d;%.0f;%.0f\n", $2, w, h
    }' "$tmp/boxes" >"$tmp/want"
  tr -d '\r' <"$report" |
    awk -F';' 'rows { printf "%s;%s;%s\n", $3, $4, $5 } header { rows = 1; header = 0 }
               $0 == "pages" { header = 1 }' >"$tmp/got"
  local differ
  differ=$(diff "$tmp/want" "$tmp/got" | grep -c '^>' || true)
  if ((differ)); then
    echo "$differ page rows differ from pdfinfo's $box, first: $(diff "$tmp/want" "$tmp/got" | grep -m1 '^>')"
    return 1
  fi
  echo "every page matches pdfinfo's $box in mm"
}

cat "$pdf" >/dev/null  # both programs start with the file in the page cache
run_sheetsort
run_pdfinfo

echo "input: $pdf ($(stat -c %s "$pdf") bytes, $pages pages)"
echo "sheetsort: $sheetsort"
echo
printf '%-6s  %11s %9s %9s  %11s %9s %9s\n' run sheetsort_s cpu_s MiB pdfinfo_s cpu_s MiB
: >"$tmp/figures"
for ((i = 1; i <= runs; i++)); do
  # Alternate which program goes first so neither always runs on a warmer machine.
  if ((i % 2)); then
    run_sheetsort; s=$(cat "$tmp/m"); run_pdfinfo; p=$(cat "$tmp/m")
  else
    run_pdfinfo; p=$(cat "$tmp/m"); run_sheetsort; s=$(cat "$tmp/m")
  fi
  read -r s_sec s_kib _ s_cpu <<<"$s"
  read -r p_sec p_kib _ p_cpu <<<"$p"
  echo "$s_sec $s_kib $p_sec $p_kib $s_cpu $p_cpu" >>"$tmp/figures"
  awk -v i="$i" -v a="$s_sec" -v b="$s_kib" -v c="$p_sec" -v d="$p_kib" -v e="$s_cpu" -v f="$p_cpu" \
    'BEGIN { printf "%-6d  %11.3f %9.3f %9.1f  %11.3f %9.3f %9.1f\n", i, a, e, b / 1024, c, f, d / 1024 }'
done

median() {  # median of column $1 of the figures
  cut -d' ' -f"$1" "$tmp/figures" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ms=$(median 1); mk=$(median 2); mp=$(median 3); mpk=$(median 4); mc=$(median 5); mpc=$(median 6)
awk -v a="$ms" -v b="$mk" -v c="$mp" -v d="$mpk" -v e="$mc" -v f="$mpc" \
  'BEGIN { printf "%-6s  %11.3f %9.3f %9.1f  %11.3f %9.3f %9.1f\n", "median", a, e, b / 1024, c, f, d / 1024 }'
echo
status=0
verdict() {  # name ratio
  if awk -v r="$2" 'BEGIN { exit !(r <= 1.0) }'; then
    printf '%-32s %6.3f  (target <= 1.00)  PASS\n' "$1" "$2"
  else
    printf '%-32s %6.3f  (target <= 1.00)  FAIL\n' "$1" "$2"
    status=1
  fi
}
verdict "time ratio sheetsort/pdfinfo" "$(awk -v a="$ms" -v b="$mp" 'BEGIN { print a / b }')"
printf '%-32s %6.3f  (for reading only: unlike wall time, not slowed by a busy machine)\n' \
  "CPU time ratio sheetsort/pdfinfo" "$(awk -v a="$mc" -v b="$mpc" 'BEGIN { print a / b }')"
verdict "peak RSS ratio sheetsort/pdfinfo" "$(awk -v a="$mk" -v b="$mpk" 'BEGIN { print a / b }')"
if result=$(check_report); then
  printf '%-32s %s  PASS\n' "report written" "$result"
else
  printf '%-32s %s  FAIL\n' "report written" "$result"
  status=1
fi
if result=$(check_sizes); then
  printf '%-32s %s  PASS\n' "page sizes" "$result"
else
  printf '%-32s %s  FAIL\n' "page sizes" "$result"
  status=1
fi
exit "$status"
