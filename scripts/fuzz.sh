#!/usr/bin/env bash
# Fuzzes every parser of outside input for a short, bounded time: builds the targets of
# fuzz/ with afl-g++ (Debian's afl++) into build/fuzz and runs afl-fuzz on each in turn.
# Fails when any run found a crash or a hang, and prints the inputs that caused them;
# replay one with `build/fuzz/fuzz/<target> <input>`.
#
#   SHEETSORT_FUZZ_SECONDS   fuzzing time per target (default 45)
#   SHEETSORT_FUZZ_TARGETS   targets to run (default all), e.g. "fuzz_options fuzz_wildcards"
#
# Seeds: fuzz/seeds/<target>/, the sample settings, and for the PDF reader the sample PDFs
# and the small files of ../shared/corpus when that folder is there.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${SHEETSORT_FUZZ_SECONDS:-45}
targets=${SHEETSORT_FUZZ_TARGETS:-fuzz_settings fuzz_default_options fuzz_options fuzz_wildcards fuzz_page_boxes}
build=build/fuzz
findings=$build/findings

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
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=afl-g++ \
  -DSHEETSORT_FUZZ=ON -DSHEETSORT_TESTS=OFF -DSHEETSORT_BENCH=OFF >/dev/null
cmake --build "$build" --target sheetsort_fuzz -j"$(nproc)" >/dev/null

rm -rf "$findings"
mkdir -p "$findings"
failed=0
for target in $targets; do
  seeds=$findings/$target-seeds
  mkdir -p "$seeds"
  if [ -d "fuzz/seeds/$target" ]; then cp fuzz/seeds/"$target"/* "$seeds"/; fi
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
  AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 \
  AFL_HANG_TMOUT=5000 \
    afl-fuzz -i "$seeds" -o "$findings/$target" -V "$seconds" -m none -t 2000+ \
      -- "$build/fuzz/$target" @@ >"$findings/$target.log" 2>&1 || {
    echo "fuzz: afl-fuzz failed on $target; its output: $findings/$target.log" >&2
    tail -n 20 "$findings/$target.log" >&2
    failed=1
    continue
  }

  stats=$findings/$target/default/fuzzer_stats
  execs=$(awk -F': ' '/^execs_done/ {print $2}' "$stats")
  paths=$(awk -F': ' '/^corpus_count/ {print $2}' "$stats")
  bad=$(find "$findings/$target/default/crashes" "$findings/$target/default/hangs" \
          -type f -name 'id:*' 2>/dev/null | sort)
  printf 'fuzz: %s: %s runs, %s inputs in the corpus, %d crashes or hangs\n' \
    "$target" "$execs" "$paths" "$(printf '%s' "$bad" | grep -c . || true)" >&2
  if [ -n "$bad" ]; then
    printf '  %s\n' $bad >&2
    failed=1
  fi
done
exit $failed
