#!/usr/bin/env bash
# Opens workbooks that sheetsort wrote (report or split, -f xlsx) in LibreOffice Calc
# without a screen, has it calculate every formula afresh and checks that each result
# equals the value sheetsort cached in the cell: what a reader that does not calculate
# shows is what Excel computes.
#
#   scripts/workbook_recalc.sh WORKBOOK.xlsx...
#
# To prove that Calc really calculated, each workbook is also opened with its cached
# values wiped to 0: the results must come back all the same. Installs
# libreoffice-calc-nogui (for this check only) and python3-openpyxl when missing.
# Exits 1 when a formula's result differs from its cached value.
set -euo pipefail

if (($# == 0)); then
  echo "workbook_recalc.sh: name one or more workbooks (see --help)" >&2
  exit 2
fi
case $1 in
  -h | --help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "${BASH_SOURCE[0]}"; exit 0 ;;
esac

need=()
command -v soffice >/dev/null || need+=(libreoffice-calc-nogui)
/usr/bin/python3 -c 'import openpyxl' 2>/dev/null || need+=(python3-openpyxl)
if ((${#need[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "workbook_recalc: installing ${need[*]}" >&2
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A profile of its own that makes Calc recalculate every formula of an .xlsx on loading
# (its default for files from Excel is to trust the cached values).
mkdir -p "$work/profile/user"
cat >"$work/profile/user/registrymodifications.xcu" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
EOF

status=0
for book in "$@"; do
  [ -f "$book" ] || { echo "workbook_recalc: no file \"$book\"" >&2; exit 2; }
  rm -rf "$work/in" "$work/out"
  mkdir -p "$work/in" "$work/out/as-written" "$work/out/wiped"
  cp "$book" "$work/in/as-written.xlsx"
  # The same workbook with every formula's cached value set to 0.
  /usr/bin/python3 - "$book" "$work/in/wiped.xlsx" <<'EOF'
import re, sys, zipfile
src, dst = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename.startswith("xl/worksheets/sheet"):
            data = re.sub(rb"(<f>[^<]*</f>)<v>[^<]*</v>", rb"\1<v>0</v>", data)
        zout.writestr(item, data)
EOF
  for copy in as-written wiped; do
    soffice --headless -env:UserInstallation="file://$work/profile" --calc \
      --convert-to xlsx --outdir "$work/out/$copy" "$work/in/$copy.xlsx" >"$work/soffice.log" 2>&1 ||
      { cat "$work/soffice.log" >&2; exit 1; }
  done
  /usr/bin/python3 - "$book" "$work/out/as-written/as-written.xlsx" "$work/out/wiped/wiped.xlsx" <<'EOF' || status=1
import sys
import openpyxl
book, written, wiped = sys.argv[1:]
formulas = openpyxl.load_workbook(book)
cached = openpyxl.load_workbook(book, data_only=True)
calc = {name: openpyxl.load_workbook(path, data_only=True) for name, path in
        (("as written", written), ("wiped", wiped))}
count, bad = 0, 0
for ws in formulas:
    for row in ws.iter_rows():
        for cell in row:
            if not (isinstance(cell.value, str) and cell.value.startswith("=")):
                continue
            count += 1
            want = cached[ws.title][cell.coordinate].value
            for name, wb in calc.items():
                got = wb[ws.title][cell.coordinate].value
                if not isinstance(got, (int, float)) or abs(got - want) > 1e-9:
                    bad += 1
                    print(f"{book} {ws.title}!{cell.coordinate} {cell.value}: cached {want!r}, "
                          f"Calc ({name}) {got!r}")
print(f"{book}: {count} formulas in {len(formulas.sheetnames)} sheets, "
      f"{'all' if not bad else 'NOT all'} recalculated by LibreOffice to their cached values")
sys.exit(1 if bad or count == 0 else 0)
EOF
done
exit $status
