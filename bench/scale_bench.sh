#!/usr/bin/env bash
# Scale benchmark: wall time and peak memory of `sheetsort report`, `split-ranges` and
# `split-formats` on benchmark files of 10,000 and 100,000 pages (bench/make_bench_pdf),
# printed with the cost per page and per megabyte of input, so that growth with the page
# count shows at a glance: the per-page figures of the two sizes should be close, and the
# peak memory well below the file's size.
#
# Usage: bench/scale_bench.sh <path-to-sheetsort> [pages...]
#
#   pages   the page counts to measure (default 10000 100000)
#
# Environment:
#   BENCH_TOOLS   folder holding make_bench_pdf and peak_rss (default: the sheetsort
#                 binary's build folder, bench/ beside src/)
#   BENCH_DATA    where the generated files go (default build/bench-data)
#   BENCH_MB_PER_1000   input megabytes per 1,000 pages (default 10, as the 10,000-page
#                       100 MB file of the other benchmarks)

set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_arguments "${BASH_SOURCE[0]}" "$@"

[[ $# -ge 1 ]] || { echo "usage: $0 <path-to-sheetsort> [pages...]" >&2; exit 2; }
[[ -x "$1" ]] || die "not an executable: $1"
sheetsort=$(realpath "$1")
shift
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(10000 100000)
per1000=${BENCH_MB_PER_1000:-10}

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tools=${BENCH_TOOLS:-$(dirname "$sheetsort")/../bench}
data=${BENCH_DATA:-$repo/build/bench-data}
gen=$tools/make_bench_pdf
rss=$tools/peak_rss
[[ -x "$gen" && -x "$rss" ]] || die "make_bench_pdf and peak_rss not found in $tools"
mkdir -p "$data"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '{"formats":[{"name":"A4","h":297,"w":210},{"name":"A3","h":420,"w":297}]}\n' >"$work/settings.json"

printf '%-14s %8s %8s %9s %10s %12s %12s %9s\n' command pages "file MB" "time s" "peak MiB" \
  "us/page" "KiB/page" "peak/file"
for pages in "${sizes[@]}"; do
  mb=$((pages * per1000 / 1000))
  pdf=$data/scale-$pages.pdf
  [[ -s "$pdf" ]] || "$gen" "$pdf" "$pages" "$mb" >/dev/null || die "generating $pdf failed"
  bytes=$(stat -c %s "$pdf")
  for cmd in report split-ranges split-formats; do
    out=$work/out-$cmd
    rm -rf "$out" && mkdir -p "$out"
    case $cmd in
      report) args=(report -c "$work/settings.json" -o "$out/report" "$pdf") ;;
      *) args=("$cmd" -c "$work/settings.json" -b "$out/x" "$pdf") ;;
    esac
    "$rss" -o "$work/rss" -- "$sheetsort" "${args[@]}" >/dev/null 2>"$work/err" ||
      die "$cmd on $pages pages failed: $(head -c 300 "$work/err")"
    read -r secs kib _ _ <"$work/rss"
    awk -v c="$cmd" -v p="$pages" -v b="$bytes" -v s="$secs" -v k="$kib" 'BEGIN {
      printf "%-14s %8d %8.1f %9.2f %10.1f %12.1f %12.2f %9.2f\n",
        c, p, b / 1e6, s, k / 1024, s * 1e6 / p, k / p, k * 1024 / b }'
    rm -rf "$out"
  done
done
