#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs all tests: the
# three presets are built side by side, then tested side by side, and each
# one's test output is shown as it ends. Every Windows test runs in a Wine
# session of its own, so two runs at once in one clone both pass.
set -euo pipefail
usage="usage: scripts/test.sh
Installs what is missing, builds the native, sanitize and windows presets and runs all their tests."
source "$(dirname "$0")/lib.sh"
help_or_usage "$@"
[ $# -eq 0 ] || misuse "no arguments, please"
cd "$pelno_root"

scripts/build.sh --writable
scripts/install-deps.sh

presets=(native sanitize windows)
declare -A job
# This run's logs, in a folder of its own: another run at once in this
# clone has its own.
logs=$(mktemp -d "${TMPDIR:-/tmp}/pelno-test-run.XXXXXX")
# The jobs run in the background, where a script's jobs would start with
# Ctrl+C ignored: they get it back (env --default-signal). Whatever still
# runs is ended on every way out.
end_jobs() {
    local pid
    for pid in "${job[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$logs"
}
trap end_jobs EXIT
trap 'exit 130' INT TERM

echo "== building ${presets[*]}"
mkdir -p build/windows
for preset in "${presets[@]}"; do
    env --default-signal=INT scripts/build.sh "$preset" 2>"$logs/$preset.build.err" &
    job[$preset]=$!
done
# Meanwhile the Windows tests' base Wine prefix is made (the first time,
# some 10 s), which needs no build; the tests find it ready.
scripts/wine-base.sh build/windows >/dev/null 2>"$logs/wine-base.err" &
job[wine]=$!
status=0
# A build shows its output only when it fails; one that waited for another
# build of its folder says so.
for preset in "${presets[@]}"; do
    wait "${job[$preset]}" || status=1
    cat "$logs/$preset.build.err" >&2
done
wait "${job[wine]}" || { cat "$logs/wine-base.err" >&2; status=1; }
job=()
[ "$status" -eq 0 ] || exit 1

echo "== testing ${presets[*]}"
jobs=$(nproc)
for preset in "${presets[@]}"; do
    env --default-signal=INT ctest --preset "$preset" -j "$jobs" </dev/null >"$logs/$preset.test.log" 2>&1 &
    job[$preset]=$!
done
for preset in "${presets[@]}"; do
    code=0
    wait "${job[$preset]}" || code=$?
    unset "job[$preset]"
    echo "== $preset: test"
    cat "$logs/$preset.test.log"
    [ "$code" -eq 0 ] || status=1
done
exit $status
