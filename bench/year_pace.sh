#!/usr/bin/env bash
# A year of all three families against the portal simulator answering Go in 0.3 s and exports
# in 0.15 s, waiting for the page: the whole run (login included), the harvest's seconds per
# date chunk from the first menu walk to the last export, and the program's resident memory every
# 30 chunks.
#   year_pace.sh EWAYBILL PORTAL_SIM WINDOW_TOOL [LAST_DAY]   (LAST_DAY: DD/MM/2024, 31/12/2024)
# ROWS_PER_DAY=N makes every day hold N rows (the simulator's default is 1 to 4), so that the
# memory the rows take can be told from the rest.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
last_day=${4:-31/12/2024}
work=$(mktemp -d /tmp/ewaybill-year.XXXXXX)
trap 'kill "$sampler" 2>/dev/null || true; rm -rf "$work"' EXIT

# The resident memory of the program under test, with the time of day, every half second.
(
    while :; do
        pid=$(pgrep -n -f "^$program\$" || true)
        if [ -n "$pid" ] && [ -r "/proc/$pid/status" ]; then
            rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
            [ -n "$rss" ] && echo "$(date +%H:%M:%S.%3N) $rss"
        fi
        sleep 0.5
    done
) >"$work/rss.txt" &
sampler=$!

scenario='{"go_delay_ms": 300, "export_delay_ms": 150'
if [ -n "${ROWS_PER_DAY:-}" ]; then
    scenario+=", \"rows_min\": $ROWS_PER_DAY, \"rows_max\": $ROWS_PER_DAY"
fi
scenario+='}'

started=$(date +%s.%N)
"$here/../tests/with_xvfb.sh" "$here/../tests/e2e/harvest/run_harvest.sh" \
    --ewaybill "$program" --sim "$2" --window-tool "$3" --module all \
    --from 01/01/2024 --to "$last_day" --families "outward inward others" \
    --scenario "$scenario" --save-log "$work/run.log" \
    >/dev/null
ended=$(date +%s.%N)
kill "$sampler" 2>/dev/null || true

echo "Go answered in 0.3 s, exports in 0.15 s, 01/01/2024 to $last_day, three families"
awk -v whole="$(echo "$ended - $started" | bc)" '
    function t(clock,   s) { split(clock, s, /[:,.]/); return s[1] * 3600 + s[2] * 60 + s[3] + s[4] / 1000 }
    FNR == NR {
        if (/Successfully downloaded Excel file/) { done[++chunks] = t(substr($2, 1, 12)) }
        if (/Navigating to main menu homepage first/ && !first) { first = t(substr($2, 1, 12)) }
        next
    }
    { sample_at[++samples] = t($1); rss[samples] = $2 }
    END {
        printf "whole run, login included: %.1f s\n", whole
        printf "harvest: %d chunks in %.1f s, %.3f s per chunk\n", chunks, done[chunks] - first,
            (done[chunks] - first) / chunks
        printf "resident memory (MB) after chunks:"
        s = 1
        for (c = 30; c <= chunks; c += 30) {
            while (s < samples && sample_at[s] < done[c]) { s++ }
            printf " %d: %.1f", c, rss[s] / 1024
        }
        printf "\n"
    }' "$work/run.log" "$work/rss.txt"
