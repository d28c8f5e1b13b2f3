#!/usr/bin/env bash
# Fuzzes every parser of outside input, the same way on every run: builds the targets of
# fuzz/ with afl-g++ (Debian's afl++) into build/fuzz, replays the committed inputs
# (fuzz/regressions/<target>/, then fuzz/seeds/<target>/) with each plain program, then
# runs afl-fuzz on each target in turn with a fixed random seed for a fixed number of
# executions. Fails when a replayed input fails or afl-fuzz finds a crash or a hang, and
# prints the inputs; replay one with `build/fuzz/fuzz/<target> <input>`. An input that
# found a fault belongs in fuzz/regressions/<target>/ once the fault is mended.
#
#   SHEETSORT_FUZZ_EXECS     executions per target (default: each target's own, below,
#                            about 30-60 s on one core of the CI machine)
#   SHEETSORT_FUZZ_SEED      afl-fuzz's random seed (default 20261216)
#   SHEETSORT_FUZZ_SECONDS   wall-clock cap per target, a safety net for a slow machine
#                            (default 120); a run stopped by it is reported, as its
#                            executions differ from the fixed count
#   SHEETSORT_FUZZ_TARGETS   targets to run (default all), e.g. "fuzz_options fuzz_wildcards"
#
# Seeds: fuzz/seeds/<target>/, the sample settings, and for the PDF reader the sample PDFs
# and the small files of ../shared/corpus when that folder is there.
set -euo pipefail

# -h/--help prints the comment above; the script takes no arguments.
if (($#)); then
  case $1 in
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"; exit 0 ;;
  esac
  echo "fuzz.sh: takes no arguments, not \"$1\" (see --help)" >&2
  exit 2
fi

cd "$(dirname "$0")/.."

seed=${SHEETSORT_FUZZ_SEED:-20261216}
cap=${SHEETSORT_FUZZ_SECONDS:-120}
targets=${SHEETSORT_FUZZ_TARGETS:-fuzz_settings fuzz_default_options fuzz_options fuzz_wildcards fuzz_page_boxes}
build=build/fuzz
findings=$build/findings

# Executions per target. The counts, not the time, bound a run, so that a slow or busy
# machine fuzzes as much as a fast one. With the fixed seed, runs are close but not
# identical: afl-fuzz gives inputs more or fewer mutations by their measured speed.
execs_of() {
  if [ -n "${SHEETSORT_FUZZ_EXECS:-}" ]; then echo "$SHEETSORT_FUZZ_EXECS"; return; fi
  case $1 in
    fuzz_page_boxes) echo 3000 ;;
    *) echo 5000 ;;
  esac
}

if ! command -v afl-fuzz >/dev/null || ! command -v afl-g++ >/dev/null; then
  echo "fuzz: installing afl++" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends afl++ >/dev/null
fi

# afl-g++ is the classic assembler instrumentation: afl-g++-fast's plugin does not take
# this g++, and clang cannot build this C++23 code with the qpdf headers.
export AFL_QUIET=1
# Ninja for new build folders when installed, as scripts/test.sh explains.
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then export CMAKE_GENERATOR=Ninja; fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=afl-g++ \
  -DSHEETSORT_FUZZ=ON -DSHEETSORT_TESTS=OFF -DSHEETSORT_BENCH=OFF >/dev/null
cmake --build "$build" --target sheetsort_fuzz -j"$(nproc)" >/dev/null

failed=0

# 1. The committed inputs, each run once by the plain program: quick, and a fault that
#    came back is named at once instead of waiting for afl-fuzz to find it again.
for target in $targets; do
  replayed=0
  for input in fuzz/regressions/"$target"/* fuzz/seeds/"$target"/*; do
    [ -f "$input" ] || continue
    replayed=$((replayed + 1))
    status=0
    timeout -k 5 10 "$build/fuzz/$target" "$input" >/dev/null 2>"$build/replay.err" || status=$?
    if [ "$status" != 0 ]; then
      echo "fuzz: $target fails on $input (status $status; 124 is a hang):" >&2
      tail -n 5 "$build/replay.err" >&2
      failed=1
    fi
  done
  printf 'fuzz: %s: %d committed inputs replayed\n' "$target" "$replayed" >&2
done
if [ "$failed" != 0 ]; then exit 1; fi

# 2. afl-fuzz, one target after the other.
rm -rf "$findings"
mkdir -p "$findings"
# fuzz_one TARGET: fuzzes one target and prints what it found; fails when afl-fuzz fails
# or finds a crash or hang.
fuzz_one() {
  local target=$1 seeds execs start took stats done_execs paths bad count
  seeds=$findings/$target-seeds
  mkdir -p "$seeds"
  for dir in fuzz/seeds/"$target" fuzz/regressions/"$target"; do
    if [ -d "$dir" ]; then cp "$dir"/* "$seeds"/; fi
  done
  case $target in
    fuzz_settings) cp samples/sheetprefs.json "$seeds"/ ;;
    fuzz_page_boxes)
      cp samples/*.pdf "$seeds"/
      if [ -d ../shared/corpus ]; then
        # Small files only: afl-fuzz runs every seed before it mutates any.
        find ../shared/corpus -type f -iname '*.pdf' -size -20k -print0 |
          while IFS= read -r -d '' f; do cp "$f" "$seeds/$(printf '%s' "$f" | md5sum | cut -c1-12).pdf"; done
      fi
      ;;
  esac

  # -m none: the PDF target limits its own memory. A hang is a run of one small input
  # that takes 5 s (AFL_HANG_TMOUT), not one slowed down by a busy machine; "-t 2000+"
  # lets afl-fuzz pick a shorter time for ordinary runs and skip a seed that takes longer.
  # The environment lets afl-fuzz run as root on a machine set up for other work: no
  # core-dump handler or CPU-frequency settings to demand, no screen, no core to pin.
  execs=$(execs_of "$target")
  start=$SECONDS
  AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 \
  AFL_HANG_TMOUT=5000 AFL_NO_CRASH_README=1 \
    afl-fuzz -s "$seed" -E "$execs" -V "$cap" -i "$seeds" -o "$findings/$target" -m none -t 2000+ \
      -- "$build/fuzz/$target" @@ >"$findings/$target.log" 2>&1 || {
    echo "fuzz: afl-fuzz failed on $target; its output: $findings/$target.log"
    tail -n 20 "$findings/$target.log"
    return 1
  }
  took=$((SECONDS - start))

  stats=$findings/$target/default/fuzzer_stats
  done_execs=$(awk -F': *' '/^execs_done/ {print $2}' "$stats")
  paths=$(awk -F': *' '/^corpus_count/ {print $2}' "$stats")
  bad=$(find "$findings/$target/default/crashes" "$findings/$target/default/hangs" \
          -type f -name 'id:*' 2>/dev/null | sort)
  printf 'fuzz: %s: %s runs in %d s, %s inputs in the corpus, %d crashes or hangs\n' \
    "$target" "$done_execs" "$took" "$paths" "$(printf '%s' "$bad" | grep -c . || true)"
  if ((took >= cap)); then
    printf 'fuzz: %s: stopped by the %d s cap before its %d runs\n' "$target" "$cap" "$execs"
  fi
  if [ -n "$bad" ]; then
    # The first inputs by name; the folders hold them all.
    printf '%s\n' "$bad" | head -n 10 | sed 's/^/  /'
    count=$(printf '%s\n' "$bad" | wc -l)
    if ((count > 10)); then
      printf '  ... and %d more in %s/default/{crashes,hangs}\n' $((count - 10)) "$findings/$target"
    fi
    return 1
  fi
}

# Each afl-fuzz is one process on one core: the targets run side by side, one per core,
# and their reports are printed in the order of the targets once all have ended.
running=0
for target in $targets; do
  if ((running >= $(nproc))); then
    wait -n || true
    running=$((running - 1))
  fi
  { fuzz_one "$target" || touch "$findings/$target.failed"; } >"$findings/$target.report" 2>&1 &
  running=$((running + 1))
done
wait
for target in $targets; do
  cat "$findings/$target.report" >&2
  if [ -e "$findings/$target.failed" ]; then failed=1; fi
done
exit $failed
