#!/usr/bin/env bash
# A whole run against the portal simulator with many date chunks; prints the time the
# harvest spends beyond the fixed pauses it must make, per date chunk. It runs with
# FIXED_PAUSES=true, so that those pauses are known; chunk_pace.sh times the page waits.
#   harvest_run.sh EWAYBILL PORTAL_SIM WINDOW_TOOL [DAYS]
#   harvest_run.sh --log PROGRAM_LOG      (figures of a log kept earlier)
# BENCH_KEEP_LOG=PATH keeps the program's log there (and the simulator's requests beside it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
days=${4:-60}
analyse() {
    # Fixed pauses: per family, 2 s after the main menu, 0.2 + 0.2 + 0.5 s after the menu
    # levels and 0.1 s before each of their clicks; per date chunk, 0.2 s after each date,
    # 0.1 s before the Go click, 4 s after Go, 0.3 s before the export click, and the download
    # wait's 0.5 s sleeps (counted from the time between the export click and the file).
    awk -v family_fixed=3.2 -v chunk_fixed=4.8 '
        function t(line,   d, s) {
            d = substr(line, 2, 23)
            split(substr(d, 12), s, /[:,]/)
            return s[1] * 3600 + s[2] * 60 + s[3] + s[4] / 1000
        }
        /Navigating to main menu homepage first/ && !start { start = t($0) }
        /Clicked .Export to Excel. button/ { clicked = t($0) }
        /Successfully downloaded Excel file/ { chunks++; sleeps += int((t($0) - clicked) / 0.5) * 0.5 }
        /report saved:/ { end = t($0) }
        END {
            if (!start || !end || !chunks) { print "no complete run in the log"; exit 1 }
            total = end - start
            fixed = family_fixed + chunks * chunk_fixed + sleeps
            printf "date chunks: %d\nharvest time: %.3f s\nfixed pauses: %.3f s (download polls %.1f s)\n", chunks, total, fixed, sleeps
            printf "above the fixed pauses: %.1f ms per date chunk (target: at most 100 ms)\n", (total - fixed) * 1000 / chunks
        }' "$1"
}
if [ "${1:-}" = "--log" ]; then
    analyse "$2"
    exit
fi
log=$(mktemp /tmp/ewaybill-bench.XXXXXX.log)
requests=$(mktemp -u /tmp/ewaybill-bench.XXXXXX.json)
trap 'rm -f "$log" "$requests"' EXIT
to=$(date -u -d "2024-01-01 +$((days - 1)) days" +%d/%m/%Y)
BENCH_SIM=$2 BENCH_SIM_REQUESTS=$requests "$here/../tests/with_xvfb.sh" \
    "$here/../tests/e2e/harvest/run_harvest.sh" \
    --ewaybill "$1" --sim "$here/harvest_run_sim.sh" --window-tool "$3" --module outward \
    --from 01/01/2024 --to "$to" --families outward --save-log "$log" \
    --config FIXED_PAUSES=true >/dev/null
for _ in $(seq 1 100); do
    [ -s "$requests" ] && break
    sleep 0.1
done
[ -n "${BENCH_KEEP_LOG:-}" ] && cp "$log" "$BENCH_KEEP_LOG" && cp "$requests" "$BENCH_KEEP_LOG.requests.json"

analyse "$log"
# The simulator's share: requests per path, timed from routing to the end of the response.
if [ -s "$requests" ]; then
    echo "simulator requests (count, mean ms, max ms):"
    jq -r '.requests | map(select((.path | startswith("/__control")) | not))
        | group_by(.method + " " + .path)[]
        | "  \(.[0].method) \(.[0].path): \(length), \(map(.took_ms // 0) | add / length * 10 | round / 10), \(map(.took_ms // 0) | max)"' "$requests"
fi
