#!/usr/bin/env bash
# Growth benchmark: the splits whose cost grows faster than their pages, each against a
# yardstick. Prints per run the wall time and peak RSS, and per case the ratio of
# sheetsort to its yardstick:
#   many-outputs  split-ranges -j 1 of a benchmark file of PAGES pages (about 4,000
#                 outputs at 200,000 pages) against the 10,000-page benchmark file's split
#                 scaled to PAGES pages (linear extrapolation)
#   deep-tree     split-ranges of a page tree LEVELS deep against `qpdf --check`
#   many-annots   split-ranges of a page with ANNOTS link annotations against
#                 `mutool merge` of the same file
#
# Usage: bench/growth_bench.sh <path-to-sheetsort> [PAGES [LEVELS [ANNOTS]]]
#
#   PAGES   pages of the many-outputs file (default 200000)
#   LEVELS  depth of the deep tree (default 100000)
#   ANNOTS  annotations on the page (default 100000)
#
# Environment:
#   BENCH_DATA    folder for the inputs (default build/bench-data)
#   BENCH_TOOLS   folder with make_bench_pdf, make_hostile_pdf and peak_rss (default: a
#                 Release build of them in build/bench-tools, made here)
#   BENCH_ONLY    run only the cases whose name holds this text (e.g. "deep-tree")

set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_arguments "${BASH_SOURCE[0]}" "$@"

if [[ $# -lt 1 || $# -gt 4 ]]; then
  echo "usage: $0 <path-to-sheetsort> [PAGES [LEVELS [ANNOTS]]]" >&2
  exit 2
fi
[[ -x "$1" ]] || die "not an executable: $1"
sheetsort=$(realpath "$1")
pages=${2:-200000}
levels=${3:-100000}
annots=${4:-100000}
for n in "$pages" "$levels" "$annots"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || die "not a positive count: $n"
done
bench_tools make_hostile_pdf
hostile=$tools/make_hostile_pdf
only=${BENCH_ONLY:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '{"formats":[{"name":"A4","h":297,"w":210},{"name":"A3","h":420,"w":297}]}\n' >"$work/settings.json"
mkdir -p "$bench_data"

# measure LABEL COMMAND...: runs COMMAND under peak_rss; sets `secs` and `mib`.
measure() {
  local label=$1
  shift
  "$rss" -o "$work/rss" -- "$@" >/dev/null 2>"$work/err" ||
    die "$label failed: $(head -c 300 "$work/err")"
  local kib
  read -r secs kib _ _ <"$work/rss"
  mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
  printf '%-40s %9.2f s %9s MiB\n' "$label" "$secs" "$mib"
}

split_of() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  measure "$1" "$sheetsort" split-ranges -j 1 -c "$work/settings.json" -b "$work/out/x" "$2"
  rm -rf "$work/out"
}

ratio() {
  awk -v a="$1" -v b="$2" -v l="$3" 'BEGIN { printf "%-40s %9.1fx\n", l, (b > 0 ? a / b : 0) }'
}

if [[ -z $only || many-outputs == *"$only"* ]]; then
  bench_input 10000 100
  split_of "split-ranges 10,000 pages" "$pdf"
  small=$secs
  bench_input "$pages" $((pages / 100))
  split_of "split-ranges $pages pages" "$pdf"
  ratio "$secs" "$(awk -v s="$small" -v p="$pages" 'BEGIN { print s * p / 10000 }')" \
    "many-outputs: against 10,000 pages scaled"
fi

if [[ -z $only || deep-tree == *"$only"* ]]; then
  input=$bench_data/deep-tree-$levels.pdf
  [[ -s $input && ! $hostile -nt $input ]] || "$hostile" deep-tree "$levels" "$input"
  measure "qpdf --check, tree $levels deep" qpdf --check "$input"
  peer=$secs
  split_of "split-ranges, tree $levels deep" "$input"
  ratio "$secs" "$peer" "deep-tree: against qpdf --check"
fi

if [[ -z $only || many-annots == *"$only"* ]]; then
  input=$bench_data/many-annots-$annots.pdf
  [[ -s $input && ! $hostile -nt $input ]] || "$hostile" many-annots "$annots" "$input"
  measure "mutool merge, $annots annotations" mutool merge -o "$work/merged.pdf" "$input"
  peer=$secs
  split_of "split-ranges, $annots annotations" "$input"
  ratio "$secs" "$peer" "many-annots: against mutool merge"
fi
