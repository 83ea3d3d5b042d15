#!/usr/bin/env bash
# A whole run against the portal simulator with many date chunks; prints the time the
# harvest spends beyond the fixed pauses it must make, per date chunk.
#   harvest_run.sh EWAYBILL PORTAL_SIM CLOSE_WINDOW [DAYS]
#   harvest_run.sh --log PROGRAM_LOG      (figures of a log kept earlier)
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
trap 'rm -f "$log"' EXIT
to=$(date -u -d "2024-01-01 +$((days - 1)) days" +%d/%m/%Y)
"$here/../tests/with_xvfb.sh" "$here/../tests/e2e/harvest/run_harvest.sh" \
    --ewaybill "$1" --sim "$2" --closer "$3" --module outward --from 01/01/2024 --to "$to" \
    --families outward --save-log "$log" >/dev/null

analyse "$log"
