#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds sheetsort with warnings as errors, and runs
# every test (unit tests and end-to-end runs of the built program).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$(nproc)"
ctest --preset ci -j"$(nproc)"
