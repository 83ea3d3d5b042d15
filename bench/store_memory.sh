#!/usr/bin/env bash
# Peak memory (max RSS) of `ewaybill-store csv` writing the year's outward file, from records
# of two sizes: flat when it reads one chunk at a time.
#   store_memory.sh BENCH_STORE EWAYBILL_STORE [ROWS...]   (default 100000 400000)
set -euo pipefail
bench=$1
tool=$2
shift 2
counts=("${@:-100000 400000}")
[ $# -eq 0 ] && counts=(100000 400000)
work=$(mktemp -d /tmp/ewaybill-bench-store.XXXXXX)
trap 'rm -rf "$work"' EXIT
for rows in "${counts[@]}"; do
    "$bench" "$rows" "$work/$rows" >/dev/null
    /usr/bin/time -f '%M' -o "$work/rss" "$tool" csv --db "$work/$rows/ewaybill.db" GSTUSER01 \
        outward 01/01/2024 31/12/2024 "$work/out.csv" >/dev/null
    printf 'rows in the record: %d; outward file: %.1f MB; peak memory: %d KiB\n' "$rows" \
        "$(echo "$(stat -c %s "$work/out.csv") / 1000000" | bc -l)" "$(cat "$work/rss")"
done
