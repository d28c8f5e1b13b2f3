#!/usr/bin/env bash
# Times colour detection: `sheetsort report -dc` against `sheetsort report`, Ghostscript's
# ink coverage device (`gs -sDEVICE=inkcov`) and poppler's `pdftoppm -r 40` on the same
# PDF files, and prints wall seconds, CPU seconds and peak RSS of each, and the ratios
# (CPU time is the steadier figure on a machine that others share). pdftoppm's pages go to
# /dev/null: each page file it writes is made beforehand as a link to it.
#
# Usage: bench/color_bench.sh <path-to-sheetsort> <peak_rss> FILE.pdf...
#
# Targets: report -dc at most 4x the time and 2x the memory of report; at least 50x faster
# than gs inkcov and than pdftoppm -r 40. gs and pdftoppm come from Debian's ghostscript
# and poppler-utils; a missing one is left out.
set -euo pipefail

if [[ ${1-} == -h || ${1-} == --help ]]; then
  awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"
  exit 0
fi
if [[ $# -lt 3 ]]; then
  echo "usage: $0 <path-to-sheetsort> <peak_rss> FILE.pdf..." >&2
  exit 2
fi
for a in "$@"; do
  [[ $a == -* ]] && { echo "error: unknown option $a" >&2; exit 2; }
done
sheetsort=$(realpath "$1")
rss=$(realpath "$2")
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# measure NAME COMMAND...: runs COMMAND under peak_rss, prints
# "<name> <wall seconds> <peak KiB> <CPU seconds>".
measure() {
  local name=$1
  shift
  (cd "$tmp" && "$rss" -o "$tmp/m" -- "$@" >/dev/null 2>&1) || true
  read -r secs kib _ cpu <"$tmp/m"
  echo "$name $secs $kib $cpu"
}

# pdftoppm names page N of a file of P pages p-N.ppm, N padded to the digits of P.
if command -v pdftoppm >/dev/null && command -v pdfinfo >/dev/null; then
  i=0
  for f in "$@"; do
    i=$((i + 1))
    mkdir -p "$tmp/ppm$i"
    pages=$(pdfinfo "$f" 2>/dev/null | awk '/^Pages:/ { print $2 }')
    width=${#pages}
    for ((p = 1; p <= ${pages:-0}; p++)); do
      ln -s /dev/null "$tmp/ppm$i/$(printf 'p-%0*d.ppm' "$width" "$p")"
    done
  done
fi

{
  measure report "$sheetsort" report -o "$tmp/r.csv" "$@"
  measure report-dc "$sheetsort" report -dc -o "$tmp/rdc.csv" "$@"
  if command -v gs >/dev/null; then
    measure gs-inkcov gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=inkcov -sOutputFile=- "$@"
  fi
  if command -v pdftoppm >/dev/null && command -v pdfinfo >/dev/null; then
    measure pdftoppm-r40 bash -c 'i=0; for f in "$@"; do i=$((i + 1)); pdftoppm -r 40 "$f" "$0/ppm$i/p"; done' "$tmp" "$@"
  fi
} | tee "$tmp/all"
awk '{ t[$1] = $2; m[$1] = $3; c[$1] = $4 }
  END {
    printf "report -dc / report: wall %.2fx, CPU %.2fx, memory %.2fx\n", t["report-dc"] / t["report"], c["report-dc"] / c["report"], m["report-dc"] / m["report"]
    if ("gs-inkcov" in t) printf "gs inkcov / report -dc: wall %.1fx, CPU %.1fx\n", t["gs-inkcov"] / t["report-dc"], c["gs-inkcov"] / c["report-dc"]
    if ("pdftoppm-r40" in t) printf "pdftoppm -r 40 / report -dc: wall %.1fx, CPU %.1fx\n", t["pdftoppm-r40"] / t["report-dc"], c["pdftoppm-r40"] / c["report-dc"]
  }' "$tmp/all"
