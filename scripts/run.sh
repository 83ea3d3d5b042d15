#!/usr/bin/env bash
# Installs what is missing, builds a release and starts ewaybill.
#   bash scripts/run.sh        runs against the real portal with ~/Orvane/login3.txt
#   bash scripts/run.sh demo   runs against the bundled portal simulator, in a throwaway home
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DEWAYBILL_TESTS=OFF -DEWAYBILL_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target ewaybill ewaybill-export2csv ewaybill-store ewaybill-reconcile portal-sim

if [ "${1:-}" = "demo" ]; then
    exec bash scripts/demo.sh "$build"
fi
exec "$build/bin/ewaybill"
