#!/usr/bin/env bash
# Seconds and WebDriver commands per date chunk of a whole harvest, waiting for the page, on the
# portal simulator answering Go in 0.3 s and exports in 0.15 s: 100 days of all three families
# (60 chunks), RUNS times (default 2). With ALSO_FIXED=1 each run is followed by one with
# FIXED_PAUSES=true.
#   chunk_pace.sh EWAYBILL PORTAL_SIM WINDOW_TOOL [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=${4:-2}
scenario='{"go_delay_ms": 300, "export_delay_ms": 150}'
work=$(mktemp -d /tmp/ewaybill-pace.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The driver, logging each command it is sent with its time.
cat >"$work/chromedriver" <<EOF
#!/bin/sh
exec "$(command -v chromedriver)" "\$@" --log-level=INFO --log-path="$work/driver.log"
EOF
chmod +x "$work/chromedriver"

# From the program's log and the driver's: chunks, seconds from the first menu walk to the last
# export, seconds and commands per chunk.
per_chunk() {
    python3 - "$1" "$2" <<'PY'
import datetime, re, sys
program_log, driver_log = sys.argv[1:3]
def at(line):
    return datetime.datetime.strptime(line[1:24], '%Y-%m-%d %H:%M:%S,%f').timestamp()
start = end = None
chunks = 0
for line in open(program_log, encoding='utf-8', errors='replace'):
    if 'Navigating to main menu homepage first' in line and start is None:
        start = at(line)
    if 'Successfully downloaded Excel file' in line:
        chunks += 1
        end = at(line)
if not (start and end and chunks):
    sys.exit('no complete run in the log')
commands = 0
for line in open(driver_log, encoding='utf-8', errors='replace'):
    found = re.match(r'\[(\d+\.\d+)\]\[INFO\]: \[\w+\] COMMAND ', line)
    if found and start <= float(found.group(1)) <= end:
        commands += 1
print(chunks, f'{end - start:.2f}', f'{(end - start) / chunks:.3f}', f'{commands / chunks:.1f}')
PY
}

run_once() {
    local label=$1 log=$work/$1.$2.log
    shift 2
    rm -f "$work/driver.log"
    CHROME_DRIVER_PATH="$work/chromedriver" \
        "$here/../tests/with_xvfb.sh" "$here/../tests/e2e/harvest/run_harvest.sh" \
        --ewaybill "$EWAYBILL" --sim "$SIM" --window-tool "$TOOL" --module all \
        --from 01/01/2024 --to 09/04/2024 --families "outward inward others" \
        --scenario "$scenario" --save-log "$log" "$@" >/dev/null
    read -r chunks total each commands < <(per_chunk "$log" "$work/driver.log")
    printf '%-14s %3d chunks  %7.2f s  %5.3f s and %4.1f commands per chunk\n' \
        "$label" "$chunks" "$total" "$each" "$commands"
}

EWAYBILL=$1 SIM=$2 TOOL=$3
echo "100 days x three families; Go answered in 0.3 s, exports in 0.15 s (target: 0.6 s per chunk)"
for n in $(seq 1 "$runs"); do
    run_once "page waits" "$n"
    if [ "${ALSO_FIXED:-0}" = 1 ]; then
        run_once "FIXED_PAUSES" "$n" --config FIXED_PAUSES=true
    fi
done
