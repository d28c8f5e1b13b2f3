#!/usr/bin/env bash
# Installs the Debian packages that building and testing sheetsort need.
# Quick when everything is there already: apt runs only for what is missing.
set -euo pipefail

# -h/--help prints the comment above; the script takes no arguments.
if (($#)); then
  case $1 in
    -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"; exit 0 ;;
  esac
  echo "setup.sh: takes no arguments, not \"$1\" (see --help)" >&2
  exit 2
fi

packages=(
  g++ cmake make pkg-config
  ninja-build     # the builds' generator (make serves when it is missing)
  ccache          # every build compiles through it (cache in ~/.cache/ccache, outside the clone)
  libqpdf-dev nlohmann-json3-dev
  libdeflate-dev  # inflates content streams for colour detection
  libjpeg62-turbo-dev # decodes JPEG images for colour detection
  libjemalloc-dev # the program's allocator on Linux
  libgtest-dev libgmock-dev
  poppler-utils   # pdfinfo, pdftotext, pdftoppm: the benchmark's reference, a second opinion and what forms print in tests
  mupdf-tools     # mutool draw: the colour tests' second rendering
  ghostscript     # gs -dPrinted: what prints of layers and annotations, for the colour tests
  libxlsxwriter-dev # writes the Excel workbooks (-f xlsx)
  python3-openpyxl # the workbook tests read the workbooks back (tests/workbook_check.py)
  unicode-data    # the Unicode files the text tables are checked against
  qpdf            # qpdf --check on the benchmark input and on the split tests' outputs
  python3-pikepdf # the split benchmark's reference
  afl++           # afl-g++ and afl-fuzz for scripts/fuzz.sh
  zip unzip       # the Windows download, sheetsort-win64.zip
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
