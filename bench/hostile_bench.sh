#!/usr/bin/env bash
# Repeated-page benchmark: a file whose page tree lists one page object N times against a
# file of N distinct small pages (the same page each time, with its own objects), through
# every command, with one input and with two (the file given twice). Prints per run the
# wall time, user + system CPU and peak RSS, and per command the ratio repeated / distinct;
# the target is at most 10x in CPU time and in memory, or a clean error (status 1 with one
# "error:" line) for the repeated file.
#
# Usage: bench/hostile_bench.sh <path-to-sheetsort> [N]
#
#   N             pages listed (default 200000)
#
# Environment:
#   BENCH_DATA    folder for the two inputs (default build/bench-data)
#   BENCH_TOOLS   folder with make_hostile_pdf and peak_rss (default: a Release build of
#                 them in build/bench-tools, made here)
#   BENCH_ONLY    run only the commands whose label holds this text (e.g. "split-ranges")
#   BENCH_TIMEOUT seconds one run may take before it counts as failed (default 900)
#
# Exit status 1 when a target is missed or a run fails other than cleanly.

set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_arguments "${BASH_SOURCE[0]}" "$@"

if [[ $# -lt 1 || $# -gt 2 ]]; then
  echo "usage: $0 <path-to-sheetsort> [N]" >&2
  exit 2
fi
[[ -x "$1" ]] || die "not an executable: $1"
sheetsort=$(realpath "$1")
n=${2:-200000}
[[ $n =~ ^[0-9]+$ && $n -ge 1 ]] || die "N must be a positive number: $n"
only=${BENCH_ONLY:-}
limit=${BENCH_TIMEOUT:-900}

bench_tools make_hostile_pdf
mkdir -p "$bench_data"
for kind in repeated-page distinct-pages; do
  if [[ ! -f "$bench_data/$kind-$n.pdf" || "$tools/make_hostile_pdf" -nt "$bench_data/$kind-$n.pdf" ]]; then
    echo "generating $bench_data/$kind-$n.pdf"
    "$tools/make_hostile_pdf" "$kind" "$n" "$bench_data/$kind-$n.pdf"
  fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# label|arguments before the inputs|inputs given (1 or 2)
commands=(
  "report|report -o rep.csv|1"
  "split-ranges|split-ranges -o rep.csv|1"
  "split-formats|split-formats -o rep.csv|1"
  "join -nb|join -nb -o out.pdf|1"
  "join|join -o out.pdf|1"
  "report x2|report -o rep.csv|2"
  "split-ranges x2|split-ranges -o rep.csv|2"
  "split-formats x2|split-formats -o rep.csv|2"
  "join -nb x2|join -nb -o out.pdf|2"
  "join x2|join -o out.pdf|2"
)

# run KIND LABEL ARGS INPUTS: one run in an empty folder; appends
# "<kind>|<label>|<s>|<KiB>|<cpu s>|<status>|<clean>" to the figures.
run() {
  local kind=$1 label=$2 args=$3 count=$4
  local pdf=$bench_data/$kind-$n.pdf
  local inputs=("$pdf")
  ((count == 2)) && inputs+=("$pdf")
  rm -rf "$tmp/out"
  mkdir "$tmp/out"
  local status=0
  # shellcheck disable=SC2086  # the arguments are words of the table above
  (cd "$tmp/out" && "$rss" -o "$tmp/m" -- timeout "$limit" "$sheetsort" $args "${inputs[@]}" \
    >"$tmp/log" 2>&1) || status=$?
  local sec kib cpu
  read -r sec kib _ cpu <"$tmp/m"
  # A failure counts as clean when it is status 1 with exactly one "error:" line.
  local clean=yes
  if ((status != 0)); then
    if ((status != 1)) || [[ $(grep -c '^error:' "$tmp/log") != 1 ]]; then clean=no; fi
    echo "  $kind $label: status $status: $(grep -m1 -v '^$' "$tmp/log" | cut -c1-160)"
  fi
  echo "$kind|$label|$sec|$kib|$cpu|$status|$clean" >>"$tmp/figures"
  printf '%-15s %-16s %9.2f s %9.2f cpu s %9.1f MiB  status %d  load %s\n' "$kind" "$label" \
    "$sec" "$cpu" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" "$status" \
    "$(cut -d' ' -f1 /proc/loadavg)"
}

echo "inputs: $n pages, repeated $(stat -c %s "$bench_data/repeated-page-$n.pdf") bytes, distinct $(stat -c %s "$bench_data/distinct-pages-$n.pdf") bytes"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
: >"$tmp/figures"
for entry in "${commands[@]}"; do
  IFS='|' read -r label args count <<<"$entry"
  [[ -z $only || $label == *"$only"* ]] || continue
  run distinct-pages "$label" "$args" "$count"
  run repeated-page "$label" "$args" "$count"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

awk -F'|' '
  { key = $1 SUBSEP $2; t[key] = $3; m[key] = $4; c[key] = $5; s[key] = $6; clean[key] = $7
    if (!($2 in seen)) { seen[$2] = 1; order[++count] = $2 } }
  END {
    printf "\n%-16s %11s %11s %11s %11s %8s %8s  %s\n", "command", "cpu s dist", "cpu s rep",
      "MiB dist", "MiB rep", "cpu x", "mem x", "verdict"
    bad = 0
    for (i = 1; i <= count; i++) {
      l = order[i]; d = "distinct-pages" SUBSEP l; r = "repeated-page" SUBSEP l
      cx = c[r] / (c[d] > 0.01 ? c[d] : 0.01); mx = m[r] / m[d]
      if (s[d] != 0) verdict = "distinct failed"
      else if (s[r] != 0) verdict = clean[r] == "yes" ? "clean error" : "unclean failure"
      else verdict = (cx <= 10 && mx <= 10) ? "met" : "missed"
      if (verdict != "met" && verdict != "clean error") bad = 1
      printf "%-16s %11.2f %11.2f %11.1f %11.1f %8.2f %8.2f  %s\n", l, c[d], c[r], m[d] / 1024,
        m[r] / 1024, cx, mx, verdict
    }
    exit bad
  }' "$tmp/figures"
