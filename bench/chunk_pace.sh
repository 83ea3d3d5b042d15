#!/usr/bin/env bash
# Seconds per date chunk of a whole harvest, waiting for the page and with FIXED_PAUSES=true,
# on the portal simulator answering Go in 0.3 s and exports in 0.15 s: 30 days of all three
# families (18 chunks). Runs the two ways in turn, RUNS times each (default 2).
#   chunk_pace.sh EWAYBILL PORTAL_SIM WINDOW_TOOL [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
runs=${4:-2}
scenario='{"go_delay_ms": 300, "export_delay_ms": 150}'
work=$(mktemp -d /tmp/ewaybill-pace.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Harvest seconds per chunk in a kept log: from the first menu walk to the last saved file.
per_chunk() {
    awk '
        function t(line,   s) {
            split(substr(line, 13, 12), s, /[:,]/)
            return s[1] * 3600 + s[2] * 60 + s[3] + s[4] / 1000
        }
        /Navigating to main menu homepage first/ && !start { start = t($0) }
        /Successfully downloaded Excel file/ { chunks++ }
        /report saved:/ { end = t($0) }
        END {
            if (!start || !end || !chunks) { print "no complete run in the log"; exit 1 }
            printf "%d %.3f %.3f\n", chunks, end - start, (end - start) / chunks
        }' "$1"
}

run_once() {
    local label=$1 log=$work/$1.$2.log
    shift 2
    "$here/../tests/with_xvfb.sh" "$here/../tests/e2e/harvest/run_harvest.sh" \
        --ewaybill "$EWAYBILL" --sim "$SIM" --window-tool "$TOOL" --module all \
        --from 01/01/2024 --to 30/01/2024 --families "outward inward others" \
        --scenario "$scenario" --save-log "$log" "$@" >/dev/null
    read -r chunks total each < <(per_chunk "$log")
    printf '%-14s %3d chunks  %7.2f s  %5.2f s per chunk\n' "$label" "$chunks" "$total" "$each"
}

EWAYBILL=$1 SIM=$2 TOOL=$3
echo "30 days x three families; Go answered in 0.3 s, exports in 0.15 s (target: at most 1.0 s per chunk)"
for n in $(seq 1 "$runs"); do
    run_once "page waits" "$n"
    run_once "FIXED_PAUSES" "$n" --config FIXED_PAUSES=true
done
