#!/usr/bin/env bash
# Split benchmark: `sheetsort split-ranges` and `split-formats` of the 10,000-page
# benchmark file with 1 and 2 workers, alternating with what a shop would use otherwise:
# one Python process with pikepdf writing the same outputs, and `qpdf --split-pages=10`
# (qpdf's own floor: it cannot split by runs, but writes 1,000 files from the same
# source). Also compares the bytes written per run with `qpdf --empty --pages in.pdf A-B`,
# the peak memory with `sheetsort report` of the same file, and times a split of a set of
# 200 smaller files (merge, planning and jobs). Last, what the threads that flush the outputs
# gain: split-ranges with 1 and 2 workers against a build of the same program whose workers
# flush their own files (sheetsort_flush_inline, built here beside the tools).
#
# Usage: bench/split_bench.sh <path-to-sheetsort> [runs]
#
#   runs          timed rounds (default 3) after one untimed warm-up round
#
# Environment:
#   BENCH_PAGES, BENCH_MB, BENCH_DATA, BENCH_TOOLS   as in bench/report_vs_pdfinfo.sh
#   BENCH_PYTHON        the Python with pikepdf (default /usr/bin/python3)
#   BENCH_BYTES_EVERY   compare the bytes of every n-th run only (default 5; 1 = all runs,
#                       one qpdf process each)
#
# Needs qpdf and python3-pikepdf (Debian packages). Prints every figure and the ratios
# against their targets; exit status 1 when a target is missed or a run fails.

set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_arguments "${BASH_SOURCE[0]}" "$@"

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 <path-to-sheetsort> [runs]" >&2
  exit 2
fi
[[ -x "$1" ]] || die "not an executable: $1"
sheetsort=$(realpath "$1")
runs=${2:-3}
pages=${BENCH_PAGES:-10000}
mb=${BENCH_MB:-100}
every=${BENCH_BYTES_EVERY:-5}
# Debian's Python, where python3-pikepdf installs (another python3 may come first on PATH).
python=${BENCH_PYTHON:-/usr/bin/python3}
command -v qpdf >/dev/null || die "qpdf not found (Debian package qpdf)"
"$python" -c 'import pikepdf' 2>/dev/null || die "pikepdf not found for $python (Debian package python3-pikepdf)"

repo=$bench_repo
bench_tools sheetsort_flush_inline
inline=$tools/sheetsort_flush_inline

# --- inputs, generated once --------------------------------------------------------------
bench_input "$pages" "$mb"
set200=$bench_data/set-200x50p
if [[ ! -f "$set200/f200.pdf" || "$gen" -nt "$set200/f200.pdf" ]]; then
  echo "generating $set200"
  mkdir -p "$set200"
  for ((i = 1; i <= 200; i++)); do "$gen" "$set200/f$(printf %03d "$i").pdf" 50 0.365 >/dev/null; done
  touch "$set200/f200.pdf"
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- the plans: per-page formats from the analysis, the same for every program -----------
"$sheetsort" report -f json -o "$tmp/analysis.json" "$pdf" 2>/dev/null ||
  die "sheetsort report failed"
"$python" - "$tmp/analysis.json" "$tmp" <<'PY'
import json, sys
pages = json.load(open(sys.argv[1]))["pages"]
names = [p["format_name"] for p in pages]
runs = []
for i, n in enumerate(names, 1):
    if runs and runs[-1][0] == n and runs[-1][2] == i - 1:
        runs[-1][2] = i
    else:
        runs.append([n, i, i])
with open(sys.argv[2] + "/ranges.plan", "w") as f:
    for n, a, b in runs:
        f.write(f"r{a:05d}-{b:05d}.pdf\t{' '.join(str(p) for p in range(a, b + 1))}\n")
with open(sys.argv[2] + "/runs.txt", "w") as f:
    for n, a, b in runs:
        f.write(f"{a} {b}\n")
groups = {}
for i, n in enumerate(names, 1):
    groups.setdefault(n, []).append(i)
with open(sys.argv[2] + "/formats.plan", "w") as f:
    for k, n in enumerate(sorted(groups, key=lambda s: s.encode())):
        f.write(f"f{k:03d}.pdf\t{' '.join(str(p) for p in groups[n])}\n")
PY
nruns=$(wc -l <"$tmp/runs.txt")
nformats=$(wc -l <"$tmp/formats.plan")

# One measured command in an empty output folder; leaves "<s> <KiB> <status> <cpu>" in $tmp/m.
measure() {  # name command...
  local name=$1
  shift
  rm -rf "$tmp/out"
  mkdir -p "$tmp/out"
  (cd "$tmp/out" && "$rss" -o "$tmp/m" -- "$@" >"$tmp/log" 2>&1) || {
    tail -5 "$tmp/log" >&2
    die "$name failed"
  }
}
declare -A commands=(
  [sr_j1]="$sheetsort split-ranges -j 1 -b $tmp/out/s -o $tmp/out/rep.csv $pdf"
  [sr_j2]="$sheetsort split-ranges -j 2 -b $tmp/out/s -o $tmp/out/rep.csv $pdf"
  [sf_j1]="$sheetsort split-formats -j 1 -b $tmp/out/s -o $tmp/out/rep.csv $pdf"
  [sf_j2]="$sheetsort split-formats -j 2 -b $tmp/out/s -o $tmp/out/rep.csv $pdf"
  [pike_ranges]="$python $repo/bench/split_pikepdf.py $pdf $tmp/ranges.plan $tmp/out"
  [pike_formats]="$python $repo/bench/split_pikepdf.py $pdf $tmp/formats.plan $tmp/out"
  [qpdf_split10]="qpdf --split-pages=10 $pdf $tmp/out/q.pdf"
  [report]="$sheetsort report -o $tmp/out/r.csv $pdf"
  [set200_sr]="$sheetsort split-ranges -j 2 -o $tmp/out/rep.csv $set200"
  [sr_j1_inline]="$inline split-ranges -j 1 -b $tmp/out/s -o $tmp/out/rep.csv $pdf"
  [sr_j2_inline]="$inline split-ranges -j 2 -b $tmp/out/s -o $tmp/out/rep.csv $pdf"
)
order=(sr_j1 pike_ranges sr_j2 qpdf_split10 sf_j1 pike_formats sf_j2 report set200_sr sr_j1_inline sr_j2_inline)

cat "$pdf" >/dev/null
for name in "${order[@]}"; do measure "$name" ${commands[$name]}; done  # warm-up
echo "input: $pdf ($(stat -c %s "$pdf") bytes, $pages pages, $nruns runs, $nformats formats)"
echo "200-file set: $set200 ($(du -sb "$set200" | cut -f1) bytes)"
echo
: >"$tmp/figures"
for ((i = 1; i <= runs; i++)); do
  # Each round runs the programs in the other direction, so none always runs first.
  if ((i % 2)); then list=("${order[@]}"); else list=(); for ((k = ${#order[@]} - 1; k >= 0; k--)); do list+=("${order[$k]}"); done; fi
  for name in "${list[@]}"; do
    measure "$name" ${commands[$name]}
    read -r sec kib _ cpu <"$tmp/m"
    echo "$name $sec $kib $cpu" >>"$tmp/figures"
    printf 'round %d  %-13s %8.3f s %8.3f cpu_s %8.1f MiB\n' "$i" "$name" "$sec" "$cpu" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')"
  done
done

median() {  # name column
  awk -v n="$1" -v c="$2" '$1 == n { print $c }' "$tmp/figures" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo
printf '%-13s %10s %10s\n' median seconds MiB
for name in "${order[@]}"; do
  printf '%-13s %10.3f %10.1f\n' "$name" "$(median "$name" 2)" "$(awk -v k="$(median "$name" 3)" 'BEGIN { print k / 1024 }')"
done

# --- bytes: sheetsort's range files against qpdf's page selection of the same runs ------
measure sr_j2 ${commands[sr_j2]}
ls "$tmp/out" | grep -c '\.pdf$' >"$tmp/count"
mkdir -p "$tmp/q"
ours=0
theirs=0
compared=0
k=0
while read -r a b; do
  k=$((k + 1))
  ((k % every == 0 || every == 1)) || continue
  f=$(printf '%s/out/s pages %04d-%04d ' "$tmp" "$a" "$b")
  f=$(ls "$f"* 2>/dev/null | head -n 1) || true
  [[ -n "$f" ]] || die "no output of sheetsort for pages $a-$b"
  qpdf --empty --pages "$pdf" "$a-$b" -- "$tmp/q/x.pdf"
  ours=$((ours + $(stat -c %s "$f")))
  theirs=$((theirs + $(stat -c %s "$tmp/q/x.pdf")))
  compared=$((compared + 1))
done <"$tmp/runs.txt"
echo
echo "bytes of $compared of $nruns range outputs: sheetsort $ours, qpdf --empty --pages $theirs"
echo "outputs written by split-ranges: $(cat "$tmp/count") (planned $nruns)"

echo
status=0
verdict() {  # name ratio op target
  if awk -v r="$2" -v t="$4" -v op="$3" 'BEGIN { exit !(op == "<=" ? r <= t : r >= t) }'; then
    printf '%-44s %6.3f  (target %s %s)  PASS\n' "$1" "$2" "$3" "$4"
  else
    printf '%-44s %6.3f  (target %s %s)  FAIL\n' "$1" "$2" "$3" "$4"
    status=1
  fi
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
verdict "split-ranges -j2 / pikepdf (time)" "$(ratio "$(median sr_j2 2)" "$(median pike_ranges 2)")" "<=" 0.5
verdict "split-ranges -j1 / pikepdf (time)" "$(ratio "$(median sr_j1 2)" "$(median pike_ranges 2)")" "<=" 0.5
verdict "split-ranges -j2 / qpdf --split-pages=10" "$(ratio "$(median sr_j2 2)" "$(median qpdf_split10 2)")" "<=" 1.0
verdict "split-ranges speed-up 2 workers / 1" "$(ratio "$(median sr_j1 2)" "$(median sr_j2 2)")" ">=" 1.4
verdict "split-formats speed-up 2 workers / 1" "$(ratio "$(median sf_j1 2)" "$(median sf_j2 2)")" ">=" 1.4
verdict "split-formats -j2 / pikepdf (time)" "$(ratio "$(median sf_j2 2)" "$(median pike_formats 2)")" "<=" 0.5
verdict "bytes sheetsort / qpdf --empty --pages" "$(ratio "$ours" "$theirs")" "<=" 1.02
verdict "peak RSS split-ranges -j2 / report" "$(ratio "$(median sr_j2 3)" "$(median report 3)")" "<=" 3
verdict "peak RSS split-formats -j2 / report" "$(ratio "$(median sf_j2 3)" "$(median report 3)")" "<=" 3
printf '%-44s %6.3f s\n' "split-ranges -j2 of the 200-file set" "$(median set200_sr 2)"
# What the finishing threads gain: a figure, no target (they stay only while they pay).
printf '%-44s %6.3f  (%.3f s with, %.3f s without)\n' "finishing threads, split-ranges -j1 speed-up" \
  "$(ratio "$(median sr_j1_inline 2)" "$(median sr_j1 2)")" "$(median sr_j1 2)" "$(median sr_j1_inline 2)"
printf '%-44s %6.3f  (%.3f s with, %.3f s without)\n' "finishing threads, split-ranges -j2 speed-up" \
  "$(ratio "$(median sr_j2_inline 2)" "$(median sr_j2 2)")" "$(median sr_j2 2)" "$(median sr_j2_inline 2)"
exit "$status"
