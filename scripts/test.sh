#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and the sanitizers,
# checks the formatting, and runs every test: unit, browser and whole-program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build/test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DEWAYBILL_SANITIZE=ON -DEWAYBILL_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

echo "Checking the formatting..."
git ls-files -z '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run --Werror

cd "$build"
ctest --output-on-failure -j"$(nproc)" --timeout 900
