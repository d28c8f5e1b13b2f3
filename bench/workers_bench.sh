#!/usr/bin/env bash
# Workers benchmark: does a second worker pay? Runs `sheetsort split-ranges` (or the mode
# given) of the 10,000-page benchmark file with -j 1 and -j 2 in alternating pairs, the
# first of each pair changing from pair to pair, so a busy moment of the machine does not
# fall on one side alone. Prints every run, the median wall and CPU time of each side, the
# median of the pairs' ratios against the target (-j 2 at most 0.67x -j 1), and the load
# average before and after: on a machine shared with other work the times say little, so
# rerun it on a quiet one for a verdict. Each run starts in an empty output folder on a file
# system with nothing left to write.
#
# Usage: bench/workers_bench.sh <path-to-sheetsort> [pairs]
#
#   pairs         alternating pairs (default 5) after one untimed warm-up pair
#
# Environment:
#   BENCH_MODE    split-ranges (default) or split-formats
#   BENCH_PAGES, BENCH_MB, BENCH_DATA, BENCH_TOOLS   as in bench/report_vs_pdfinfo.sh
#
# Exit status 1 when the target is missed or a run fails.

set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_arguments "${BASH_SOURCE[0]}" "$@"

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 <path-to-sheetsort> [pairs]" >&2
  exit 2
fi
[[ -x "$1" ]] || die "not an executable: $1"
sheetsort=$(realpath "$1")
pairs=${2:-5}
[[ $pairs =~ ^[0-9]+$ && $pairs -ge 1 ]] || die "pairs must be a positive number: $pairs"
mode=${BENCH_MODE:-split-ranges}
pages=${BENCH_PAGES:-10000}
mb=${BENCH_MB:-100}

bench_tools
bench_input "$pages" "$mb"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# One run in an empty output folder; appends "<workers> <s> <KiB> <cpu s> <load>" to figures.
run() {  # workers pair
  rm -rf "$tmp/out"
  mkdir "$tmp/out"
  # The last run's outputs, just removed, are freed (and on a disk mounted with discard,
  # trimmed) by the file system's next commit: done here, so no run waits for it.
  sync -f "$tmp"
  local load
  load=$(cut -d' ' -f1 /proc/loadavg)
  (cd "$tmp/out" && "$rss" -o "$tmp/m" -- "$sheetsort" "$mode" -j "$1" -o rep.csv "$pdf" \
    >"$tmp/log" 2>&1) || {
    tail -5 "$tmp/log" >&2
    die "$mode -j $1 failed"
  }
  local sec kib cpu
  read -r sec kib _ cpu <"$tmp/m"
  [[ $2 -gt 0 ]] || return 0
  echo "$1 $sec $kib $cpu $load $2" >>"$tmp/figures"
  printf 'pair %2d  -j %d  %8.3f s  %7.3f cpu s  %7.1f MiB  load %s\n' "$2" "$1" "$sec" "$cpu" \
    "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$load"
}

echo "input: $pdf ($(stat -L -c %s "$pdf") bytes, $pages pages), $mode, $pairs pairs"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
cat "$pdf" >/dev/null
run 1 0
run 2 0
: >"$tmp/figures"
for ((p = 1; p <= pairs; p++)); do
  if ((p % 2)); then run 1 "$p"; run 2 "$p"; else run 2 "$p"; run 1 "$p"; fi
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

awk -v pairs="$pairs" '
  function median(list,   a, n, i, j, x) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j > 0 && a[j] + 0 > x + 0; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { t[$1] = t[$1] " " $2; c[$1] = c[$1] " " $4; m[$1] = m[$1] " " $3; w[$6, $1] = $2 }
  END {
    for (p = 1; p <= pairs; p++) r = r " " w[p, 2] / w[p, 1]
    printf "\n%-6s %10s %10s %10s\n", "median", "wall s", "cpu s", "peak MiB"
    for (j = 1; j <= 2; j++) printf "-j %-3d %10.3f %10.3f %10.1f\n", j, median(t[j]), median(c[j]), median(m[j]) / 1024
    ratio = median(r)
    printf "\n-j 2 / -j 1, median of the pairs: %.3f (speed-up %.2fx); target <= 0.67: %s\n",
      ratio, 1 / ratio, ratio <= 0.67 ? "met" : "missed"
    exit ratio <= 0.67 ? 0 : 1
  }' "$tmp/figures"
