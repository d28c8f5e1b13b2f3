#!/usr/bin/env bash
# Join benchmark: sheetsort join with and without the outline against `mutool merge` and
# `qpdf --empty --pages`, on the set that make_join_set writes (200 files of 1-20 pages,
# every third with its own outline).
#
#   bench/join_bench.sh [BUILD=build/release] [ROUNDS=5] [WORK=/tmp/sheetsort-join-bench]
#
# The four commands take turns within each round, the first one changing from round to
# round, so a busy moment of the machine does not fall on one of them alone. Each run is
# measured by peak_rss (wall time, peak RSS, CPU). Prints the median of every command and
# the ratios to mutool merge; the targets are join -nb <= 0.8x, join <= 1.0x and a peak
# memory no higher than mutool's. A folder WORK/set that already holds job-199.pdf is
# taken as it is, so another set of 200 files (named job-000.pdf ... job-199.pdf) can be
# measured the same way.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_arguments "${BASH_SOURCE[0]}" "$@"

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build/release}
rounds=${2:-5}
work=${3:-/tmp/sheetsort-join-bench}

sheetsort=$build/src/cli/sheetsort
peak=$build/bench/peak_rss
gen=$build/bench/make_join_set
for tool in "$sheetsort" "$peak" "$gen"; do
  [[ -x $tool ]] || { echo "missing $tool: build sheetsort, peak_rss and make_join_set" >&2; exit 1; }
done
command -v mutool >/dev/null || { echo "mutool missing: apt-get install mupdf-tools" >&2; exit 1; }
command -v qpdf >/dev/null || { echo "qpdf missing: apt-get install qpdf" >&2; exit 1; }

mkdir -p "$work/set" "$work/out"
if [[ ! -f $work/set/job-199.pdf ]]; then
  "$gen" "$work/set" 200 >&2
fi
files=("$work"/set/job-*.pdf)
settings=$repo/samples/sheetprefs.json

names=(join-nb join mutool qpdf)
run_one() {
  local name=$1 log=$2
  rm -f "$work/out/$name.pdf"
  case $name in
    join-nb) "$peak" -o "$log" "$sheetsort" join -nb -o "$work/out/$name.pdf" "${files[@]}" ;;
    join) "$peak" -o "$log" "$sheetsort" join -c "$settings" -o "$work/out/$name.pdf" "${files[@]}" ;;
    mutool) "$peak" -o "$log" mutool merge -o "$work/out/$name.pdf" "${files[@]}" ;;
    qpdf) "$peak" -o "$log" qpdf --empty --pages "${files[@]}" -- "$work/out/$name.pdf" ;;
  esac >/dev/null 2>&1 || { echo "$name failed" >&2; cat "$log" >&2; exit 1; }
}

results=$work/results.txt
: >"$results"
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < ${#names[@]}; k++)); do
    name=${names[$(((r + k) % ${#names[@]}))]}
    run_one "$name" "$work/run.log"
    echo "$name $(cat "$work/run.log")" >>"$results"
  done
done

pages=$(qpdf --show-npages "$work/out/join.pdf")
echo "load average: $(cut -d" " -f1-3 /proc/loadavg)"
echo "input: ${#files[@]} files, $pages pages, $(du -sm "$work/set" | cut -f1) MB; $rounds rounds, median of each"
awk '
  { t[$1] = t[$1] " " $2; m[$1] = m[$1] " " $3; c[$1] = c[$1] " " $5 }
  function median(list,   a, n, i, j, x) {
    n = split(list, a, " ")
    for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j > 0 && a[j] + 0 > x + 0; j--) a[j + 1] = a[j]; a[j + 1] = x }
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    split("join-nb join mutool qpdf", order, " ")
    for (i = 1; i <= 4; i++) { k = order[i]; T[k] = median(t[k]); M[k] = median(m[k]); C[k] = median(c[k]) }
    printf "%-8s %9s %9s %11s %10s %10s\n", "command", "wall s", "cpu s", "peak MiB", "time/mutool", "mem/mutool"
    for (i = 1; i <= 4; i++) {
      k = order[i]
      printf "%-8s %9.3f %9.3f %11.1f %10.2fx %9.2fx\n", k, T[k], C[k], M[k] / 1024, T[k] / T["mutool"], M[k] / M["mutool"]
    }
    printf "targets: join-nb <= 0.80x (%s), join <= 1.00x (%s), peak memory <= mutool (%s, %s)\n",
      (T["join-nb"] <= 0.8 * T["mutool"]) ? "met" : "missed",
      (T["join"] <= T["mutool"]) ? "met" : "missed",
      (M["join-nb"] <= M["mutool"]) ? "join-nb met" : "join-nb missed",
      (M["join"] <= M["mutool"]) ? "join met" : "join missed"
  }' "$results"
