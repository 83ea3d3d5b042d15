#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them, seeded from tests/data.
#   fuzz/run.sh TARGET [SECONDS [LIBFUZZER_OPTION...]]
#                                  runs fuzz_TARGET (default 600 s); TARGET is export_reader,
#                                  csv_round_trip, app_settings or register_reader. Inputs may
#                                  reach 1 MB; libFuzzer lets them grow slowly, and
#                                  -len_control=0 lets them grow at once.
#   fuzz/run.sh build              only builds the targets and their seed corpora
#   fuzz/run.sh check [SECONDS]    builds them and runs each for SECONDS (default 5) on its
#                                  seeds alone, keeping no corpus, as many at once as there are
#                                  cores: a quick check that they still build and run
#                                  (scripts/test.sh runs it)
# Each run grows build/fuzz/corpus/TARGET and writes what it finds (crashes, leaks, timeouts)
# to build/fuzz/findings/TARGET/; its log is build/fuzz/TARGET.log. Run one target at a time:
# each is CPU-heavy.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/fuzz
targets=(export_reader csv_round_trip app_settings register_reader)

# -O1 as libFuzzer's guide builds, and line tables only: faster to build than -O2 -g, and a
# finding's stack still names file and line.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only -DNDEBUG" \
  -DEWAYBILL_FUZZ=ON -DEWAYBILL_TESTS=OFF -DEWAYBILL_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target fuzz_all

# Seeds come from the test data. The export reader takes a first byte that chooses the size
# of the pieces it is fed in and whether it reads from a file, so its seeds get one in front.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{export_reader,csv_round_trip,app_settings,register_reader}
for f in tests/data/exports/*.xls tests/data/pages/*.html; do
  { printf '\x17'; cat "$f"; } >"$seeds/export_reader/$(basename "$f")"
done
python3 - "$seeds/export_reader" tests/data/html5lib/*.test <<'PY'
import json, sys
out = sys.argv[1]
for path in sys.argv[2:]:
    name = path.rsplit('/', 1)[-1].split('.')[0]
    for i, test in enumerate(json.load(open(path, encoding='utf-8')).get('tests', [])):
        text = test.get('input', '')
        if test.get('doubleEscaped'):
            text = text.encode('utf-8', 'surrogatepass').decode('unicode_escape')
        with open(f'{out}/html5lib_{name}_{i}', 'wb') as seed:
            seed.write(b'\x03' + text.encode('utf-8', 'surrogatepass'))
PY
cp tests/data/exports/merged.csv tests/data/settings/* "$seeds/csv_round_trip/"
cp tests/data/exports/chunk1.xls tests/data/exports/char_refs.xls "$seeds/csv_round_trip/"
cp tests/data/settings/* "$seeds/app_settings/"
# The register reader's first byte chooses the side (bit 0), a sheet name (bit 1) and a column
# map (bit 2); its seeds are the books test data as both sides, and two workbooks made here
# (one counting its dates from 1904), since the tree holds no binary seeds.
for f in tests/data/books/*; do
  for choice in 00 01 06; do
    { printf "\x$choice"; cat "$f"; } >"$seeds/register_reader/${choice}_$(basename "$f")"
  done
done
# Debian's python3 has python3-openpyxl (scripts/install-deps.sh).
/usr/bin/python3 - "$seeds/register_reader" <<'PY'
import datetime, io, sys
import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904
for name, mac in (("sales.xlsx", False), ("sales_1904.xlsx", True)):
    book = openpyxl.Workbook()
    if mac:
        book.epoch = CALENDAR_MAC_1904
    sheet = book.active
    sheet.title = "Sheet1"
    sheet.append(["Sales Register"])
    sheet.append(["Voucher No.", "Date", "GSTIN/UIN", "Taxable Value", "Invoice Value"])
    sheet.append(["INV/1", datetime.date(2024, 4, 5), "29ABCDE1234F1Z5", 1000.5, 1180.59])
    sheet.append(["INV/2", "06/04/2024", None, "1,23,456.00", 145678.08])
    data = io.BytesIO()
    book.save(data)
    with open(f"{sys.argv[1]}/00_{name}", "wb") as seed:
        seed.write(b"\x00" + data.getvalue())
PY

[ "${1:-}" = build ] && exit 0
if [ "${1:-}" = check ]; then
  # One target per core at a time, so each still has a core to itself for its whole run.
  check_one() {
    local target=$1 scratch status=0
    local findings="$build/findings/$target"
    scratch=$(mktemp -d)
    mkdir -p "$findings"
    "$build/fuzz/fuzz_$target" -max_len=1048576 -max_total_time="${2:-5}" -timeout=60 \
      -rss_limit_mb=4096 -artifact_prefix="$findings/" "$scratch" "$seeds/$target" \
      >"$build/$target.check.log" 2>&1 || status=$?
    rm -rf "$scratch"
    echo "$status" >"$build/$target.check.status"
  }
  rm -f "$build"/*.check.status
  for target in "${targets[@]}"; do
    while (($(jobs -rp | wc -l) >= $(nproc))); do wait -n || true; done
    echo "Fuzzing $target for ${2:-5} s on its seeds..."
    check_one "$target" "${2:-5}" &
  done
  wait
  failed=0
  for target in "${targets[@]}"; do
    status=$(cat "$build/$target.check.status")
    if ((status)); then
      tail -n 40 "$build/$target.check.log" >&2
      echo "fuzz_$target failed (status $status); see $build/$target.check.log" >&2
      failed=1
    fi
  done
  exit "$failed"
fi
target="${1:?usage: fuzz/run.sh TARGET [SECONDS] | fuzz/run.sh build}"
seconds="${2:-600}"
corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$corpus" "$findings"
"$build/fuzz/fuzz_$target" -max_len=1048576 -max_total_time="$seconds" -timeout=60 \
  -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$findings/" "${@:3}" \
  "$corpus" "$seeds/$target" 2>&1 | tee "$build/$target.log"
