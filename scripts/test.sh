#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds sheetsort with warnings as errors, and runs
# every test: the unit and end-to-end tests of the Linux build, then the Windows build
# (sheetsort.exe, cross-built with mingw-w64) with its unit tests and the same end-to-end
# tests under wine. Between the two, the whole suite runs again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the split and join tests under ThreadSanitizer; a
# sanitizer report fails the run. Then every parser of outside input is fuzzed for a fixed
# number of runs with a fixed seed, after its committed inputs are replayed
# (scripts/fuzz.sh). The Windows dependencies are prepared in the background from the start
# (log: build/windows-deps.log). SHEETSORT_SKIP_WINDOWS=1 leaves the Windows stage out,
# SHEETSORT_SKIP_SANITIZERS=1 the sanitizer stages, SHEETSORT_SKIP_FUZZ=1 the fuzzing.
set -euo pipefail

# -h/--help prints the comment above; the script takes no arguments.
if (($#)); then
  case $1 in
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"; exit 0 ;;
  esac
  echo "test.sh: takes no arguments, not \"$1\" (see --help)" >&2
  exit 2
fi

cd "$(dirname "$0")/.."

stage_start=$SECONDS
stage() {
  printf 'test.sh: %s took %d s\n' "$1" $((SECONDS - stage_start)) >&2
  stage_start=$SECONDS
}

bash scripts/setup.sh
stage "set-up"

# Ninja, when installed, for build folders made from now on (a folder keeps the generator
# it was made with): it keeps both processors busier than make, and a Linux build from
# scratch took 164 s with it against 197 s with make.
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then export CMAKE_GENERATOR=Ninja; fi

# The Windows stage's dependencies (the cross compiler and wine from Debian, static qpdf,
# libjpeg and GoogleTest built from source: minutes on a fresh machine, nothing once they
# are in their cache outside the clone) are prepared in the background while the Linux
# stages build and run; the Windows stage waits for them.
deps_pid=
if [ "${SHEETSORT_SKIP_WINDOWS:-0}" != 1 ]; then
  mkdir -p build
  bash scripts/windows-deps.sh >build/windows-deps.out 2>build/windows-deps.log &
  deps_pid=$!
fi

cmake --preset ci >/dev/null
cmake --build --preset ci -j"$(nproc)"
stage "Linux build"
ctest --preset ci -j"$(nproc)"
stage "Linux tests"

if [ "${SHEETSORT_SKIP_SANITIZERS:-0}" != 1 ]; then
  # The unit tests run in the sanitized build; the end-to-end tests only start the program and
  # read what it wrote, so the release build's tests run the sanitized program
  # (SHEETSORT_PROGRAM) instead of being compiled again with the sanitizer. The test that makes
  # one allocation fail preloads its own allocator, which a sanitizer's cannot sit beside; it
  # runs in the release stage.
  cmake --preset asan-ubsan -DSHEETSORT_BENCH=OFF -DSHEETSORT_E2E_TESTS=OFF >/dev/null
  cmake --build --preset asan-ubsan -j"$(nproc)"
  stage "ASan+UBSan build"
  # The chains nested past the copy limit are left to the release stage: under ASan they take
  # minutes and gigabytes, and their refusal is a walk without recursion whose unit tests run here.
  # So is the page listed 200,000 times: it runs under an address-space limit, which leaves
  # ASan's shadow memory no room, and its copying is covered by the unit tests run here.
  export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  ctest --test-dir build/asan-ubsan --output-on-failure --timeout 900 -j"$(nproc)"
  SHEETSORT_PROGRAM=$PWD/build/asan-ubsan/src/cli/sheetsort \
    ctest --test-dir build/ci/tests --output-on-failure --timeout 900 -j"$(nproc)" \
    -E '^PastTheLimit/DeepChainTest[.]|^RepeatedPageTest[.]|^AllocationFailureTest[.]'
  unset ASAN_OPTIONS UBSAN_OPTIONS
  stage "ASan+UBSan tests"

  # The threads live in the split worker pool; join runs beside it as the other PDF writer. Of the
  # end-to-end tests only the split and join suites run (with interruption and open-file
  # limits), not those of the report, the dispatch or the settings file, nor the deeply nested
  # chains, which run one copy on one thread and take the longest.
  cmake --preset tsan -DSHEETSORT_BENCH=OFF -DSHEETSORT_E2E_TESTS=OFF >/dev/null
  cmake --build --preset tsan -j"$(nproc)" --target sheetsort split_test bookmarks_test
  stage "TSan build"
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  ctest --test-dir build/tsan --output-on-failure --timeout 900 -j"$(nproc)" -E '_NOT_BUILT$'
  SHEETSORT_PROGRAM=$PWD/build/tsan/src/cli/sheetsort \
    ctest --test-dir build/ci/tests --output-on-failure --timeout 900 -j"$(nproc)" \
    -E '^(DefaultCommand|Dispatch|Help|ReportCommand|WindowsProgram)Test[.]|^ResourcesTest[.](TenThousandFormats|HundredMegabyteSettings)|DeepChainTest[.]|^RepeatedPageTest[.]|^AllocationFailureTest[.]|^CorpusTest[.]'
  unset TSAN_OPTIONS
  stage "TSan tests"
fi

if [ "${SHEETSORT_SKIP_FUZZ:-0}" != 1 ]; then
  bash scripts/fuzz.sh
  stage "fuzzing (build, replays and runs)"
fi

if [ -n "$deps_pid" ]; then
  deps_status=0
  wait "$deps_pid" || deps_status=$?
  cat build/windows-deps.log >&2
  if [ "$deps_status" != 0 ]; then
    echo "test.sh: preparing the Windows dependencies failed (status $deps_status)" >&2
    exit "$deps_status"
  fi
  stage "waiting for the Windows dependencies (prepared beside the stages above)"
  SHEETSORT_E2E_BUILD="$PWD/build/ci" bash scripts/windows-build.sh
  stage "Windows set-up, build and tests"
fi
