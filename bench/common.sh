# What the benchmark scripts share; sourced by them, never run. Each script's leading
# comment is its help text.

# bench_arguments SCRIPT ARGS...: -h/--help prints SCRIPT's leading comment and exits; an
# argument that begins with '-' is never taken for a path or a number.
bench_arguments() {
  local script=$1 arg
  shift
  for arg in "$@"; do
    case $arg in
      -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$script"; exit 0 ;;
      -*) echo "$(basename "$script"): unknown option \"$arg\" (see --help)" >&2; exit 2 ;;
    esac
  done
}

die() {
  echo "error: $*" >&2
  exit 1
}

bench_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bench_data=${BENCH_DATA:-$bench_repo/build/bench-data}

# bench_tools [TARGET...]: sets `tools` to the folder of the benchmark programs, `gen` and
# `rss` to make_bench_pdf and peak_rss there: BENCH_TOOLS when set, else a Release build in
# build/bench-tools made here (with the TARGETs too).
bench_tools() {
  # Ninja for new build folders when installed, as scripts/test.sh explains.
  if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then export CMAKE_GENERATOR=Ninja; fi
  if [[ -n "${BENCH_TOOLS:-}" ]]; then
    tools=$BENCH_TOOLS
  else
    local build=$bench_repo/build/bench-tools
    if [[ ! -f "$build/CMakeCache.txt" ]]; then
      cmake -S "$bench_repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DSHEETSORT_TESTS=OFF \
        >"$build.log" 2>&1 || die "configuring $build failed, see $build.log"
    fi
    cmake --build "$build" -j2 --target make_bench_pdf peak_rss "$@" >"$build.log" 2>&1 ||
      die "building make_bench_pdf peak_rss $* failed, see $build.log"
    tools=$build/bench
  fi
  tools=$(realpath "$tools")
  gen=$tools/make_bench_pdf
  rss=$tools/peak_rss
  local t
  for t in make_bench_pdf peak_rss "$@"; do
    [[ -x "$tools/$t" ]] || die "$t not found in $tools (set BENCH_TOOLS)"
  done
}

# bench_input PAGES MB: sets `pdf` to the benchmark file of PAGES pages and about MB
# megabytes, generated once in BENCH_DATA (build/bench-data) and again when the generator
# is newer.
bench_input() {
  mkdir -p "$bench_data"
  pdf=$bench_data/bench-${1}p-${2}mb.pdf
  if [[ ! -f "$pdf" || "$gen" -nt "$pdf" ]]; then
    echo "generating $pdf"
    "$gen" "$pdf" "$1" "$2" >/dev/null
  fi
}
