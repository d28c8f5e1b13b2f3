#!/usr/bin/env bash
# Outline benchmark: `sheetsort join -nb` and `sheetsort join` against `mutool merge` on
# files whose outline is merely large (bench/make_hostile_pdf): a flat outline of 100,000
# and of 300,000 entries, and 200,000 top-level entries that all open one shared subtree.
# mutool takes the shared subtree for a loop and writes a document without pages (status
# 0, a message on its standard error, which the table then shows), so the flat outline of
# 200,000 entries is measured as well, as the yardstick of that case. Each file is joined
# alone and together with itself.
#
#   bench/outline_bench.sh [BUILD=build/release] [ROUNDS=1] [WORK=/tmp/sheetsort-outline-bench]
#
# Every run is measured by peak_rss; the three commands take turns within each round. Prints
# per case the median wall time, CPU time (user + system) and peak RSS of each command and
# its ratios to mutool's (CPU time and peak memory; the target is at most 2x), and the load
# average when the runs were over. Inputs already in WORK are reused.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_arguments "${BASH_SOURCE[0]}" "$@"

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build/release}
rounds=${2:-1}
work=${3:-/tmp/sheetsort-outline-bench}

sheetsort=$build/src/cli/sheetsort
peak=$build/bench/peak_rss
gen=$build/bench/make_hostile_pdf
for tool in "$sheetsort" "$peak" "$gen"; do
  [[ -x $tool ]] || { echo "missing $tool: build sheetsort, peak_rss and make_hostile_pdf" >&2; exit 1; }
done
command -v mutool >/dev/null || { echo "mutool missing: apt-get install mupdf-tools" >&2; exit 1; }

mkdir -p "$work/out"
settings=$repo/samples/sheetprefs.json
cases=("flat-outline 100000" "flat-outline 300000" "repeated-subtree 200000" "flat-outline 200000")
names=(join-nb join mutool)

run_one() {
  local name=$1 log=$2
  shift 2
  local out=$work/out/$name.pdf
  rm -f "$out"
  case $name in
    join-nb) "$peak" -o "$log" "$sheetsort" join -nb -o "$out" "$@" ;;
    join) "$peak" -o "$log" "$sheetsort" join -c "$settings" -o "$out" "$@" ;;
    mutool) "$peak" -o "$log" mutool merge -o "$out" "$@" ;;
  esac >/dev/null 2>"$work/stderr.txt" || { echo "$name failed on $*" >&2; cat "$work/stderr.txt" "$log" >&2; exit 1; }
  if [[ $name == mutool ]] && grep -q "error" "$work/stderr.txt"; then
    echo "  mutool on $kind $n: $(grep -m1 error "$work/stderr.txt")" >>"$work/notes.txt"
  fi
}

: >"$work/notes.txt"
printf '%-26s %-8s %8s %8s %10s %9s %9s\n' case command "wall s" "cpu s" "peak MiB" "cpu/mutool" "mem/mutool"
for c in "${cases[@]}"; do
  read -r kind n <<<"$c"
  pdf=$work/$kind-$n.pdf
  [[ -s $pdf ]] || "$gen" "$kind" "$n" "$pdf"
  for inputs in 1 2; do
    files=("$pdf")
    ((inputs == 1)) || files+=("$pdf")
    results=$work/results.txt
    : >"$results"
    for ((r = 0; r < rounds; r++)); do
      for ((k = 0; k < ${#names[@]}; k++)); do
        name=${names[$(((r + k) % ${#names[@]}))]}
        run_one "$name" "$work/run.log" "${files[@]}"
        echo "$name $(cat "$work/run.log")" >>"$results"
      done
    done
    awk -v label="$kind $n x$inputs" '
      { t[$1] = t[$1] " " $2; m[$1] = m[$1] " " $3; c[$1] = c[$1] " " $5 }
      function median(list,   a, n, i, j, x) {
        n = split(list, a, " ")
        for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j > 0 && a[j] + 0 > x + 0; j--) a[j + 1] = a[j]; a[j + 1] = x }
        return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
      }
      END {
        split("join-nb join mutool", order, " ")
        for (i = 1; i <= 3; i++) { k = order[i]; T[k] = median(t[k]); M[k] = median(m[k]); C[k] = median(c[k]) }
        for (i = 1; i <= 3; i++) {
          k = order[i]
          printf "%-26s %-8s %8.2f %8.2f %10.1f %9.2fx %9.2fx\n", label, k, T[k], C[k], M[k] / 1024,
            C[k] / C["mutool"], M[k] / M["mutool"]
        }
      }' "$results"
  done
done
sort -u "$work/notes.txt"
echo "load average: $(cut -d" " -f1-3 /proc/loadavg)"
