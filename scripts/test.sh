#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and the sanitizers,
# checks the formatting, builds the fuzz targets and runs each for a few seconds,
# and runs every test: unit, browser and whole-program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/test
# A unity build compiles sources in batches of 16; the release build does not, so a source
# that lacks an include of its own still fails there. Beside the batches, precompiled headers
# (EWAYBILL_PCH) cost more than they save. Line tables (-g1) keep file and line in the
# sanitizers' reports, and build faster than full debug information.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DEWAYBILL_SANITIZE=ON -DEWAYBILL_WERROR=ON \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 >/dev/null
cmake --build "$build" -j"$(nproc)"

echo "Checking the formatting..."
git ls-files -z '*.cpp' '*.h' | xargs -0 -r -n 16 -P "$(nproc)" clang-format --dry-run --Werror

# So that a change cannot break the fuzz targets unseen.
if command -v clang++ >/dev/null; then
  echo "Building the fuzz targets and running each for 5 s on its seeds..."
  bash fuzz/run.sh check 5
else
  echo "Skipping the fuzz targets: clang++ is not installed."
fi

cd "$build"
status=0
ctest --output-on-failure -LE e2e -j"$(nproc)" --timeout 900 || status=$?
# The whole-program tests mostly wait for the browser and the portal, so twice as many run
# as there are cores (the fastest on two cores), at most eight for memory's sake.
e2e_jobs=$(($(nproc) * 2))
((e2e_jobs <= 8)) || e2e_jobs=8
ctest --output-on-failure -L e2e -j"$e2e_jobs" --timeout 900 || status=$?
exit "$status"
