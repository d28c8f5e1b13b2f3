#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds sheetsort with warnings as errors, and runs
# every test: the unit and end-to-end tests of the Linux build, then the Windows build
# (sheetsort.exe, cross-built with mingw-w64) with its unit tests and the same end-to-end
# tests under wine. SHEETSORT_SKIP_WINDOWS=1 leaves the Windows stage out. SHEETSORT_FUZZ=1
# adds a short fuzzing run of every parser of outside input (scripts/fuzz.sh); it is not on
# by default while what it finds can still turn a run red at random.
set -euo pipefail
cd "$(dirname "$0")/.."

stage_start=$SECONDS
stage() {
  printf 'test.sh: %s took %d s\n' "$1" $((SECONDS - stage_start)) >&2
  stage_start=$SECONDS
}

bash scripts/setup.sh
stage "set-up"
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$(nproc)"
stage "Linux build"
ctest --preset ci -j"$(nproc)"
stage "Linux tests"

if [ "${SHEETSORT_FUZZ:-0}" = 1 ]; then
  bash scripts/fuzz.sh
  stage "fuzzing (build and runs)"
fi

if [ "${SHEETSORT_SKIP_WINDOWS:-0}" != 1 ]; then
  SHEETSORT_E2E_BUILD="$PWD/build/ci" bash scripts/windows-build.sh
  stage "Windows set-up, build and tests"
fi
