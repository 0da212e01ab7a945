#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs all tests: the
# three presets are built side by side, then tested side by side, and each
# one's test output is shown as it ends. Every Windows test runs in a Wine
# session of its own, so two runs at once in one clone both pass.
set -euo pipefail
usage="usage: scripts/test.sh
Installs what is missing, builds the native, sanitize and windows presets and runs all their tests."
source "$(dirname "$0")/lib.sh"
options "" "$@"
[ ${#arguments[@]} -eq 0 ] || misuse "no arguments, please"
cd "$pelno_root"

scripts/build.sh --writable
scripts/install-deps.sh

presets=(native sanitize windows)
declare -A job
# This run's logs, in a folder of its own: another run at once in this
# clone has its own.
temp_folder logs pelno-test-run

echo "== building ${presets[*]}"
mkdir -p build/windows
for preset in "${presets[@]}"; do
    background scripts/build.sh "$preset" 2>"$logs/$preset.build.err"
    job[$preset]=$!
done
# Meanwhile the Windows tests' base Wine prefix is made (the first time,
# some 10 s), which needs no build; the tests find it ready.
background scripts/wine-base.sh build/windows >/dev/null 2>"$logs/wine-base.err"
job[wine]=$!
status=0
# A build shows its output only when it fails; one that waited for another
# build of its folder says so.
for preset in "${presets[@]}"; do
    wait_for_job "${job[$preset]}" || status=1
    cat "$logs/$preset.build.err" >&2
done
wait_for_job "${job[wine]}" || { cat "$logs/wine-base.err" >&2; status=1; }
[ "$status" -eq 0 ] || exit 1

echo "== testing ${presets[*]}"
jobs=$(nproc)
for preset in "${presets[@]}"; do
    background ctest --preset "$preset" -j "$jobs" </dev/null >"$logs/$preset.test.log" 2>&1
    job[$preset]=$!
done
for preset in "${presets[@]}"; do
    code=0
    wait_for_job "${job[$preset]}" || code=$?
    echo "== $preset: test"
    cat "$logs/$preset.test.log"
    [ "$code" -eq 0 ] || status=1
done
exit $status
