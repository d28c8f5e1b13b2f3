#!/usr/bin/env bash
# Cross-builds sheetsort as a static 64-bit Windows program into build/windows and runs its
# tests under wine.
#
#   scripts/windows-build.sh [--no-test] [target...]
#
# Without targets everything is built and every test runs. With targets only those are
# built, and the tests of executables that were not built are left out of the run.
# Release build, warnings are errors. The tests are built when the dependency prefix has
# GoogleTest for mingw.
#
# The end-to-end tests are not cross-built: they run the program from a native build. With
# SHEETSORT_E2E_BUILD set to a native build folder (its tests built), they run there
# against build/windows's sheetsort.exe under wine after the unit tests.
#
# When sheetsort.exe is built, the download for shops is packed beside it:
# build/windows/sheetsort-win64.zip with sheetsort.exe, the sample sheetprefs.json and
# README.txt (packaging/windows-guide.txt with the version), both with Windows line
# ends. With the tests, the unpacked program runs the sample report under wine and
# prints its version.
#
# Environment: SHEETSORT_WIN_BUILD (build folder, default build/windows), JOBS (parallel
# jobs, default all processors), TEST_TIMEOUT (seconds per test, default 120),
# SHEETSORT_E2E_BUILD (see above).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHEETSORT_WIN_BUILD:-$repo/build/windows}
jobs=${JOBS:-$(nproc)}
timeout=${TEST_TIMEOUT:-120}

log() { printf 'windows-build: %s\n' "$*" >&2; }

run_tests=1
targets=()
for arg in "$@"; do
  case $arg in
    --no-test) run_tests=0 ;;
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"; exit 0 ;;
    -*) log "unknown option $arg (see --help)"; exit 2 ;;
    *) targets+=("$arg") ;;
  esac
done

deps=$("$repo/scripts/windows-deps.sh")

# Ninja for new build folders when installed, as scripts/test.sh explains.
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then export CMAKE_GENERATOR=Ninja; fi

tests=OFF
if [ -f "$deps/lib/cmake/GTest/GTestConfig.cmake" ]; then
  tests=ON
fi

# Results that CMake keeps from an earlier configure name the old prefix: start afresh
# when the prefix changed.
fresh=()
cache_file=$build/CMakeCache.txt
if [ -f "$cache_file" ] && ! grep -qxF "SHEETSORT_WIN_DEPS:PATH=$deps" "$cache_file"; then
  fresh=(--fresh)
fi

cmake "${fresh[@]}" -S "$repo" -B "$build" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64.cmake" \
  -DSHEETSORT_WIN_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE=Release \
  -DSHEETSORT_WERROR=ON \
  -DSHEETSORT_TESTS="$tests" \
  -DSHEETSORT_BENCH=OFF

if ((${#targets[@]})); then
  cmake --build "$build" -j"$jobs" --target "${targets[@]}"
else
  cmake --build "$build" -j"$jobs"
fi

# The download: the program, its sample settings and the guide, flat in one zip.
zip_path=$build/sheetsort-win64.zip
if [ -f "$build/src/cli/sheetsort.exe" ]; then
  if ! command -v zip >/dev/null || ! command -v unzip >/dev/null; then
    sudo=; [ "$(id -u)" = 0 ] || sudo=sudo
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends zip unzip >/dev/null
  fi
  stage=$(mktemp -d)
  cp "$build/src/cli/sheetsort.exe" "$stage/"
  # The settings with Windows line ends, like the guide: Notepad shows them either way,
  # other editors a shop may use do not.
  sed 's/\r*$/\r/' "$repo/samples/sheetprefs.json" >"$stage/sheetprefs.json"
  # packaging/windows-guide.txt with the version filled in and Windows line ends (the build
  # writes it at configure time).
  cp "$build/windows-guide.txt" "$stage/README.txt"
  rm -f "$zip_path.part"
  (cd "$stage" && zip -q -X -9 "$zip_path.part" sheetsort.exe sheetprefs.json README.txt)
  mv "$zip_path.part" "$zip_path"
  rm -rf "$stage"
  log "wrote $zip_path"
fi

if [ "$tests" = OFF ] || ((run_tests == 0)); then
  exit 0
fi

# Wine: quiet, with its own prefix inside the build folder (made on the first start: about
# 7 s and 700 MB), without offers to install Mono or Gecko. The server is started first and
# the prefix booted before ctest: otherwise the services that the first test starts inherit
# its output and ctest waits for them forever.
export WINEDEBUG=-all
export WINEPREFIX=$build/wineprefix
export WINEDLLOVERRIDES="mscoree=;mshtml="
mkdir -p "$WINEPREFIX"  # the server starts in it
# A server left running by an interrupted run of this build folder would refuse -p.
wineserver -k >/dev/null 2>&1 && wineserver -w || true
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# Every Windows program starts without address randomisation, as cmake/mingw-w64.cmake
# explains: now and then it left no room for wine's fixed page at 0x7ffe0000.
wine=(/usr/bin/setarch -R /usr/lib/wine/wine64)
/usr/bin/setarch -R wineboot </dev/null >/dev/null 2>&1

ctest_args=(--test-dir "$build" --output-on-failure --timeout "$timeout" -j"$jobs")
if ((${#targets[@]})); then
  # gtest_discover_tests() stands in a failing "<target>_NOT_BUILT" test for each test
  # executable that does not exist.
  ctest_args+=(-E '_NOT_BUILT$')
fi
status=0

# The unpacked download: the program finds its settings beside it and writes the sample
# report.
if [ -f "$zip_path" ]; then
  unpacked=$(mktemp -d)
  unzip -q "$zip_path" -d "$unpacked/sheetsort"
  cp "$repo/samples/order-a4-a3.pdf" "$unpacked/"
  if (cd "$unpacked" && "${wine[@]}" sheetsort/sheetsort.exe report order-a4-a3.pdf \
        </dev/null >/dev/null) && grep -q '^A4;' "$unpacked/report.csv"; then
    log "the unpacked sheetsort-win64.zip runs the sample report"
  else
    log "FAILED: the unpacked sheetsort-win64.zip does not run the sample report"
    status=1
  fi
  if grep -q $'[^\r]$' "$unpacked/sheetsort/sheetprefs.json" "$unpacked/sheetsort/README.txt"; then
    log "FAILED: a line of sheetprefs.json or README.txt in sheetsort-win64.zip ends without CR LF"
    status=1
  fi
  version=$(cd "$unpacked" && "${wine[@]}" sheetsort/sheetsort.exe --version </dev/null) || true
  if [[ $version =~ ^sheetsort\ ([0-9.]+) ]] && grep -qF "Version ${BASH_REMATCH[1]} " "$unpacked/sheetsort/README.txt"; then
    log "the unpacked sheetsort.exe and its guide name version ${BASH_REMATCH[1]}"
  else
    log "FAILED: sheetsort.exe --version printed \"$version\", which the guide does not name"
    status=1
  fi
  rm -rf "$unpacked"
fi

ctest "${ctest_args[@]}" || status=$?

if [ -n "${SHEETSORT_E2E_BUILD:-}" ]; then
  log "end-to-end tests of $SHEETSORT_E2E_BUILD against sheetsort.exe"
  # ctest in the tests/ folder of a build runs only the tests defined there.
  # Twice as many at once as there are processors: with one test per processor, the
  # programs under wine left the processors idle part of the time.
  # Measured here on 2 processors, a fresh build folder: 166 to 174 s with 2, 124 to 129 s
  # with 4 (the nested-chain tests, the longest, then took up to 53 s against 48 s).
  # stop_program.exe sends the console events and End task that the tests of stopped runs
  # need (they skip without it).
  SHEETSORT_PROGRAM=$build/src/cli/sheetsort.exe SHEETSORT_PROGRAM_WRAPPER="${wine[*]}" \
    SHEETSORT_STOP_PROGRAM=$build/tests/stop_program.exe \
    ctest --test-dir "$SHEETSORT_E2E_BUILD/tests" --output-on-failure --timeout "$timeout" \
    -j"$((jobs * 2))" || status=$?
fi
exit "$status"
