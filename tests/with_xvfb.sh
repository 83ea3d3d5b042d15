#!/usr/bin/env bash
# Runs a command with an X server of its own, so parallel tests never share a display.
set -euo pipefail
tmp=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$tmp" 2>/dev/null &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null; wait $xvfb_pid 2>/dev/null; rm -f "$tmp"' EXIT
for _ in $(seq 1 100); do
    [ -s "$tmp" ] && break
    sleep 0.05
done
display=$(head -n1 "$tmp")
[ -n "$display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"
"$@"
