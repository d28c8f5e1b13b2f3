#!/usr/bin/env bash
# Every tool under bench/ and scripts/ answers -h and --help with its usage (status 0) and
# refuses an argument that begins with '-' where it takes a path (status 2), without
# writing anything: `make_bench_pdf --help` once wrote the 100 MB benchmark file under the
# name "--help".
#
#   bench/tool_args_test.sh BENCH_BUILD_FOLDER
#
# The scripts run with a PATH that holds only the few programs their argument check needs,
# so a script that missed an argument fails at once instead of installing or building.
set -uo pipefail

if [[ $# -ne 1 || $1 == -* ]]; then
  awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"
  [[ ${1-} == -h || ${1-} == --help ]] && exit 0
  exit 2
fi
tools=$(cd "$1" && pwd)
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/run"
for p in bash awk basename dirname cat nproc; do ln -s "$(command -v "$p")" "$work/bin/$p"; done
# The interpreter itself, not a wrapper script that looks for it on PATH.
ln -s "$(python3 -c 'import sys; print(sys.executable)')" "$work/bin/python3"

timeout=$(command -v timeout)
failures=0
# check EXPECTED_STATUS COMMAND...: runs COMMAND in an empty folder with the scripts' PATH.
check() {
  local want=$1
  shift
  local got=0
  (cd "$work/run" && PATH=$work/bin "$timeout" 20 "$@" >"$work/out" 2>"$work/err" </dev/null) || got=$?
  local problem=
  if [[ $got != "$want" ]]; then
    problem="status $got, expected $want"
  elif [[ $want == 0 && ! -s $work/out ]]; then
    problem="no usage on standard output"
  elif [[ $want == 2 && ! -s $work/err ]]; then
    problem="no message on standard error"
  elif [[ -n $(ls -A "$work/run") ]]; then
    problem="it wrote $(ls -A "$work/run" | head -n 3 | tr '\n' ' ')"
  fi
  if [[ -n $problem ]]; then
    echo "FAIL: ${*#"$repo/"}: $problem" >&2
    sed 's/^/  | /' "$work/err" | head -n 5 >&2
    failures=$((failures + 1))
    rm -rf "${work:?}/run" && mkdir "$work/run"
  fi
}

# The compiled tools; each is asked for help alone and after a path, and given an option
# where its first path or number goes.
for tool in make_bench_pdf make_join_set make_hostile_pdf extract_bench peak_rss color_pages; do
  for help in -h --help; do
    check 0 "$tools/$tool" "$help"
    # peak_rss hands what follows its command to the command.
    [[ $tool == peak_rss ]] || check 0 "$tools/$tool" out.pdf "$help"
  done
  check 2 "$tools/$tool" --output
  check 2 "$tools/$tool" -x out
done
check 2 "$tools/make_bench_pdf" out.pdf -5
check 2 "$tools/make_join_set" out -3
check 2 "$tools/extract_bench" in.pdf -out
check 2 "$tools/peak_rss" -o
check 2 "$tools/peak_rss" -o --help-me true
check 2 "$tools/peak_rss" -o -x true

# The scripts: those with paths or counts refuse an option in any place, the others
# take no arguments at all.
for script in bench/color_bench.sh bench/growth_bench.sh bench/hostile_bench.sh bench/join_bench.sh bench/outline_bench.sh \
  bench/report_vs_pdfinfo.sh bench/scale_bench.sh bench/split_bench.sh bench/workers_bench.sh \
  scripts/fuzz.sh scripts/sample.sh scripts/setup.sh scripts/test.sh \
  scripts/windows-build.sh scripts/windows-deps.sh; do
  for help in -h --help; do check 0 bash "$repo/$script" "$help"; done
  check 2 bash "$repo/$script" --bogus
done
for script in scripts/fuzz.sh scripts/sample.sh scripts/setup.sh scripts/test.sh \
  scripts/windows-deps.sh; do
  check 2 bash "$repo/$script" build
done
check 2 bash "$repo/bench/report_vs_pdfinfo.sh" "$tools/peak_rss" -3
check 2 bash "$repo/bench/join_bench.sh" build 5 --work
check 2 bash "$repo/bench/color_bench.sh" --rounds many sheetsort peak_rss in.pdf
check 2 bash "$repo/bench/color_bench.sh" --one-run --rounds
for script in bench/split_pikepdf.py bench/color_agreement.py scripts/gen_unicode_tables.py; do
  for help in -h --help; do check 0 python3 "$repo/$script" "$help"; done
  check 2 python3 "$repo/$script" --bogus out
done
check 2 python3 "$repo/bench/split_pikepdf.py" in.pdf plan.txt -out
check 2 python3 "$repo/bench/color_agreement.py" color_pages corpus -t

if ((failures)); then
  echo "$failures argument checks failed" >&2
  exit 1
fi
echo "every tool answers --help and refuses unknown options"
