#!/usr/bin/env bash
# Builds the Debian package from a release build and checks it: its files, its Depends
# line, that apt can install it here, its menu entry, and that a packed program runs.
# The package ends up as build/release/ewaybill_VERSION_ARCH.deb.
# A release build from nothing takes minutes, so this is not part of scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DEWAYBILL_TESTS=OFF -DEWAYBILL_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target ewaybill ewaybill-export2csv ewaybill-store ewaybill-reconcile
rm -f "$build"/ewaybill_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/ewaybill_*.deb)

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

echo "Checking $deb..."
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"

expected_files=$'./usr/bin/ewaybill\n./usr/bin/ewaybill-export2csv\n./usr/bin/ewaybill-reconcile\n./usr/bin/ewaybill-store\n./usr/share/applications/ewaybill.desktop\n./usr/share/icons/hicolor/scalable/apps/ewaybill.svg'
files=$(cd "$unpacked" && find . -type f | sort)
[ "$files" = "$expected_files" ] || fail "the package holds"$'\n'"$files"$'\n'"instead of"$'\n'"$expected_files"

# Computed libraries (the toolkit, curl, the C library) and the run-time programs and font.
depends=$(dpkg-deb -f "$deb" Depends)
for package in chromium chromium-driver fonts-liberation2 libqt6sql6-sqlite libqt6widgets6 libqt6gui6 libqt6core6 \
    libcurl4 libc6; do
    grep -qE "(^|, )$package( \(|,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
apt-get install --simulate -q "./$deb" >"$unpacked/apt.log" 2>&1 ||
    fail "apt-get cannot install the package: $(tail -n 5 "$unpacked/apt.log")"

entry=$unpacked/usr/share/applications/ewaybill.desktop
desktop-file-validate "$entry" || fail "the menu entry is not valid"
grep -qx 'Exec=/usr/bin/ewaybill' "$entry" || fail "the menu entry does not start /usr/bin/ewaybill"
grep -qx 'Icon=ewaybill' "$entry" || fail "the menu entry does not name the icon"
python3 -c 'import sys, xml.etree.ElementTree as t; sys.exit(t.parse(sys.argv[1]).getroot().tag != "{http://www.w3.org/2000/svg}svg")' \
    "$unpacked/usr/share/icons/hicolor/scalable/apps/ewaybill.svg" || fail "the icon is no SVG picture"

# The packed (stripped) converter turns an export into the CSV file the tests expect.
exports=tests/data/exports
"$unpacked/usr/bin/ewaybill-export2csv" "$unpacked/out.csv" "$exports"/header_only.xls \
    "$exports"/chunk1.xls "$exports"/empty.xls "$exports"/chunk2.xls >/dev/null 2>&1 || fail "the packed ewaybill-export2csv failed"
cmp -s "$unpacked/out.csv" "$exports"/merged.csv || fail "the packed converter wrote another CSV"
# The packed record tool finds Qt's SQLite driver and answers.
store_status=0
"$unpacked/usr/bin/ewaybill-store" list --db "$unpacked/none.db" >/dev/null 2>"$unpacked/store.err" || store_status=$?
[ "$store_status" -eq 1 ] && grep -q "no record at" "$unpacked/store.err" || fail "the packed ewaybill-store did not run: $(cat "$unpacked/store.err")"
reconcile_status=0
"$unpacked/usr/bin/ewaybill-reconcile" --family outward --books "$unpacked/none.csv" --from 01/04/2024 \
    --to 05/04/2024 --db "$unpacked/none.db" "$unpacked/out.xlsx" >/dev/null 2>"$unpacked/reconcile.err" || reconcile_status=$?
[ "$reconcile_status" -eq 1 ] && grep -q "no record at" "$unpacked/reconcile.err" || fail "the packed ewaybill-reconcile did not run: $(cat "$unpacked/reconcile.err")"

if ((failed)); then
    exit 1
fi
echo "Package ready: $deb"
echo "Install it with: apt-get install ./$deb"
