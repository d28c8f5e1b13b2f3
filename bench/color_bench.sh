#!/usr/bin/env bash
# Times colour detection: `sheetsort report -dc` against `sheetsort report`, Ghostscript's
# ink coverage device (`gs -sDEVICE=inkcov`) and poppler's `pdftoppm -r 40` on the same
# PDF files, and prints wall seconds, CPU seconds and peak RSS of each, and the ratios
# (CPU time is the steadier figure on a machine that others share). pdftoppm's pages go to
# /dev/null: each page file it writes is made beforehand as a link to it. Every program runs
# once per file and the figures add up, so a file that one of them refuses costs only that run.
# pdftoppm is set against `report -dc` on the same pages: the files it renders, those
# pdfinfo counts pages in; the files left out are named.
#
# Usage: bench/color_bench.sh [--one-run] [--rounds N] <path-to-sheetsort> <peak_rss> FILE.pdf...
#
# With --one-run, `report` and `report -dc` each run as one sheetsort process over all the
# files, as a shop runs a job, five times, and their figures are the medians (gs and
# pdftoppm still run once per file). The commands measured and the load average are printed.
#
# With --rounds N, N rounds follow, each timing `report -dc` as one process over the files
# pdftoppm renders (the median of three runs) and then pdftoppm once per file, and the ratio of each
# round and their median are printed. The speed of a shared machine drifts by up to a quarter from one minute to the
# next; a ratio of two programs timed side by side in one round does not drift with it.
#
# Targets: report -dc at most 4x the time and 2x the memory of report; at least 50x faster
# than gs inkcov and than pdftoppm -r 40. gs and pdftoppm come from Debian's ghostscript
# and poppler-utils; a missing one is left out.
set -euo pipefail

if [[ ${1-} == -h || ${1-} == --help ]]; then
  awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"
  exit 0
fi
oneRun=0
rounds=0
while [[ ${1-} == --one-run || ${1-} == --rounds ]]; do
  if [[ $1 == --one-run ]]; then
    oneRun=1
    shift
  else
    [[ ${2-} =~ ^[1-9][0-9]*$ ]] || { echo "error: --rounds takes a number of rounds" >&2; exit 2; }
    rounds=$2
    shift 2
  fi
done
if [[ $# -lt 3 ]]; then
  echo "usage: $0 [--one-run] [--rounds N] <path-to-sheetsort> <peak_rss> FILE.pdf..." >&2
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
# Each command runs once per file and the figures add up (peak RSS: the largest), so a
# file that one program refuses ends only that program's run on that file, not the rest.
# In the command, {} stands for the file and {i} for its number.
measure() {
  local name=$1 secs kib cpu total=0 peak=0 cpus=0 i=0
  shift
  for f in "${files[@]}"; do
    i=$((i + 1))
    local args=("${@//\{\}/$f}")
    args=("${args[@]//\{i\}/$i}")
    (cd "$tmp" && "$rss" -o "$tmp/m" -- "${args[@]}" >/dev/null 2>&1) || true
    read -r secs kib _ cpu <"$tmp/m"
    total=$(awk -v a="$total" -v b="$secs" 'BEGIN { print a + b }')
    cpus=$(awk -v a="$cpus" -v b="$cpu" 'BEGIN { print a + b }')
    ((kib > peak)) && peak=$kib
  done
  echo "$name $total $peak $cpus"
}
files=("$@")

# measure_once NAME COMMAND...: runs COMMAND once over all the files ({} stands for all of
# them) five times (RUNS times when set) under peak_rss, and prints the medians as measure
# does.
measure_once() {
  local name=$1 secs kib cpu r runs=${RUNS:-5}
  shift
  local args=()
  for a in "$@"; do
    if [[ $a == "{}" ]]; then args+=("${files[@]}"); else args+=("$a"); fi
  done
  echo "command: $* ({} = the ${#files[@]} files)"
  for ((r = 1; r <= runs; r++)); do
    (cd "$tmp" && "$rss" -o "$tmp/m" -- "${args[@]}" >/dev/null 2>&1) || true
    cat "$tmp/m"
    echo
  done | awk -v name="$name" 'NF { s[++n] = $1; k[n] = $2; c[n] = $4 }
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return a[int((n + 1) / 2)]
    }
    END { print name, median(s, n), median(k, n), median(c, n) }'
}

# pdftoppm is compared with report -dc on the same pages: the files it renders (those
# pdfinfo counts pages in) and only those. A file poppler cannot read takes it no time and
# renders nothing, so timing sheetsort on it would set work against none.
rendered=()
if command -v pdftoppm >/dev/null && command -v pdfinfo >/dev/null; then
  for f in "$@"; do
    # A file poppler cannot read has no pages to render (its exit status would end the script).
    pages=$( (pdfinfo "$f" 2>/dev/null || true) | awk '/^Pages:/ { print $2 }')
    if [[ ! ${pages:-0} =~ ^[1-9][0-9]*$ ]]; then
      echo "left out of the comparison with pdftoppm (poppler renders no page of it): $f"
      continue
    fi
    rendered+=("$f")
    i=${#rendered[@]}
    mkdir -p "$tmp/ppm$i"
    width=${#pages}
    for ((p = 1; p <= pages; p++)); do
      ln -s /dev/null "$tmp/ppm$i/$(printf 'p-%0*d.ppm' "$width" "$p")"
    done
  done
fi
# report -dc over the files pdftoppm renders, as `report-dc-rendered`, when they are not all
# the files (else report-dc serves).
measure_rendered() {
  ((${#rendered[@]} < ${#files[@]})) || return 0
  local all=("${files[@]}")
  files=("${rendered[@]}")
  if ((oneRun)); then
    measure_once report-dc-rendered "$sheetsort" report -dc -o "$tmp/rdc.csv" {}
  else
    measure report-dc-rendered "$sheetsort" report -dc -o "$tmp/rdc.csv" {}
  fi
  files=("${all[@]}")
}

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
{
  if ((oneRun)); then
    measure_once report "$sheetsort" report -o "$tmp/r.csv" {}
    measure_once report-dc "$sheetsort" report -dc -o "$tmp/rdc.csv" {}
  else
    echo "command: $sheetsort report [-dc] -o OUT.csv FILE, once per file"
    measure report "$sheetsort" report -o "$tmp/r.csv" {}
    measure report-dc "$sheetsort" report -dc -o "$tmp/rdc.csv" {}
  fi
  if command -v gs >/dev/null; then
    measure gs-inkcov gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=inkcov -sOutputFile=- {}
  fi
  if ((${#rendered[@]})); then
    measure_rendered
    files=("${rendered[@]}")
    measure pdftoppm-r40 pdftoppm -r 40 {} "$tmp/ppm{i}/p"
  fi
} | tee "$tmp/all"
awk '{ t[$1] = $2; m[$1] = $3; c[$1] = $4 }
  END {
    printf "report -dc / report: wall %.2fx, CPU %.2fx, memory %.2fx\n", t["report-dc"] / t["report"], c["report-dc"] / c["report"], m["report-dc"] / m["report"]
    if ("gs-inkcov" in t) printf "gs inkcov / report -dc: wall %.1fx, CPU %.1fx\n", t["gs-inkcov"] / t["report-dc"], c["gs-inkcov"] / c["report-dc"]
    dc = ("report-dc-rendered" in t) ? "report-dc-rendered" : "report-dc"
    if ("pdftoppm-r40" in t) printf "pdftoppm -r 40 / report -dc, on the files pdftoppm renders: wall %.1fx, CPU %.1fx\n", t["pdftoppm-r40"] / t[dc], c["pdftoppm-r40"] / c[dc]
  }' "$tmp/all"

# Rounds of report -dc (one process over all the files) and pdftoppm side by side.
if ((rounds)) && ((${#rendered[@]})); then
  files=("${rendered[@]}")
  for ((r = 1; r <= rounds; r++)); do
    dc=$(RUNS=3 measure_once report-dc "$sheetsort" report -dc -o "$tmp/rdc.csv" {} | awk '/^report-dc/ { print $2 }')
    read -r _ ppm _ < <(measure pdftoppm-r40 pdftoppm -r 40 {} "$tmp/ppm{i}/p")
    awk -v r="$r" -v dc="$dc" -v ppm="$ppm" 'BEGIN { printf "round %d: report -dc %.3f s, pdftoppm -r 40 %.2f s: %.1fx\n", r, dc, ppm, ppm / dc }'
  done | tee "$tmp/rounds"
  awk '{ x[++n] = $NF + 0 }
    END {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && x[j - 1] > x[j]; j--) { t = x[j]; x[j] = x[j - 1]; x[j - 1] = t }
      printf "pdftoppm -r 40 / report -dc, median of %d rounds: %.1fx (lowest %.1fx, highest %.1fx)\n", n, (n % 2) ? x[(n + 1) / 2] : (x[n / 2] + x[n / 2 + 1]) / 2, x[1], x[n]
    }' "$tmp/rounds"
fi
