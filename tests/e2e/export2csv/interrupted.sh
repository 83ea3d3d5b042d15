#!/usr/bin/env bash
# ewaybill-export2csv stopped by a signal while it writes (the rows of a large export are in its
# temporary file and it waits on a second input): it ends with 128 + the signal, takes the
# temporary file with it and leaves the old OUT as it was.
#   interrupted.sh TOOL WORK_DIR
set -euo pipefail
tool=$1 work=$2

for signal in INT TERM HUP; do
  dir="$work/$signal"
  rm -rf "$dir"
  mkdir -p "$dir"
  python3 - "$dir/big.xls" <<'PY'
import sys
rows = '<tr><td>0123456789</td><td>abcdefghij</td></tr>\n' * 60000
open(sys.argv[1], 'w').write('<table><tr><th>A</th><th>B</th></tr>\n' + rows + '</table>\n')
PY
  mkfifo "$dir/waiting.xls"
  echo old >"$dir/out.csv"
  "$tool" "$dir/out.csv" "$dir/big.xls" "$dir/waiting.xls" 2>"$dir/stderr" &
  pid=$!
  temporary=""
  for _ in $(seq 200); do
    temporary=$(find "$dir" -maxdepth 1 -name '.out.csv.*.part*' -print -quit)
    [ -n "$temporary" ] && break
    sleep 0.05
  done
  if [ -z "$temporary" ]; then
    kill -KILL "$pid"
    echo "FAIL ($signal): the tool never started its temporary file" >&2
    exit 1
  fi
  kill "-$signal" "$pid"
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    echo "FAIL ($signal): still running 10 s after the signal" >&2
    exit 1
  fi
  status=0
  wait "$pid" || status=$?
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$expected" ] || { echo "FAIL ($signal): exit status $status, expected $expected" >&2; exit 1; }
  left=$(find "$dir" -maxdepth 1 -name '.out.csv.*' -print)
  [ -z "$left" ] || { echo "FAIL ($signal): left $left" >&2; exit 1; }
  [ "$(cat "$dir/out.csv")" = old ] || { echo "FAIL ($signal): out.csv changed" >&2; exit 1; }
  grep -q "stopped by SIG$signal; nothing written" "$dir/stderr" ||
    { echo "FAIL ($signal): stderr: $(cat "$dir/stderr")" >&2; exit 1; }
done
echo "PASS"
