#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds sheetsort and runs its main job on the bundled
# sample PDFs with the bundled settings: a full report, written to out/sample-report.csv.
set -euo pipefail

# -h/--help prints the comment above; the script takes no arguments.
if (($#)); then
  case $1 in
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"; exit 0 ;;
  esac
  echo "sample.sh: takes no arguments, not \"$1\" (see --help)" >&2
  exit 2
fi

cd "$(dirname "$0")/.."

bash scripts/setup.sh
# Ninja for new build folders when installed, as scripts/test.sh explains.
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then export CMAKE_GENERATOR=Ninja; fi
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target sheetsort

mkdir -p out
build/release/src/cli/sheetsort report -t -o out/sample-report samples
echo "report written to out/sample-report.csv (Windows-1251, for Excel); as UTF-8:" >&2
iconv -f WINDOWS-1251 -t UTF-8 out/sample-report.csv
