#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs all tests. One run
# at a time in a clone: a second one says so and waits for the first.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build.sh --writable
lock=build/windows/test-run.lock
mkdir -p build/windows
exec 7>"$lock"
if ! flock -n 7; then
    echo "test.sh: another test run in $(pwd) is going; waiting for it to end"
    flock 7
fi

scripts/install-deps.sh

jobs=$(nproc)
status=0
for preset in native sanitize windows; do
    echo "== $preset: configure and build"
    scripts/build.sh "$preset"
    echo "== $preset: test"
    ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
