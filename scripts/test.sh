#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
status=0
for preset in native sanitize windows; do
    echo "== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs" >/dev/null
    echo "== $preset: test"
    ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
