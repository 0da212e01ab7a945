#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs all tests: the
# three presets are built side by side, then tested side by side, and each
# one's test output is shown as it ends. One run at a time in a clone: a
# second one says so and waits for the first.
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

presets=(native sanitize windows)
declare -A job
# The jobs run in the background, where a script's jobs would start with
# Ctrl+C ignored: they get it back (env --default-signal). Whatever still
# runs is ended on every way out.
end_jobs() {
    local pid
    for pid in "${job[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    scripts/wine.sh build/windows/wine stop
}
trap end_jobs EXIT
trap 'exit 130' INT TERM

echo "== building ${presets[*]}"
for preset in "${presets[@]}"; do
    env --default-signal=INT scripts/build.sh "$preset" 2>"build/$preset.build.err" &
    job[$preset]=$!
done
# Meanwhile the Windows tests' Wine prefix is made (the first time, some
# 10 s), which needs no build; the tests find it ready.
scripts/wine.sh build/windows/wine start >build/windows.wine-start.log 2>&1 &
job[wine]=$!
status=0
for preset in "${presets[@]}"; do
    wait "${job[$preset]}" || { cat "build/$preset.build.err" >&2; status=1; }
done
wait "${job[wine]}" || { cat build/windows.wine-start.log >&2; status=1; }
job=()
[ "$status" -eq 0 ] || exit 1

echo "== testing ${presets[*]}"
jobs=$(nproc)
for preset in "${presets[@]}"; do
    env --default-signal=INT ctest --preset "$preset" -j "$jobs" </dev/null >"build/$preset.test.log" 2>&1 &
    job[$preset]=$!
done
for preset in "${presets[@]}"; do
    code=0
    wait "${job[$preset]}" || code=$?
    unset "job[$preset]"
    echo "== $preset: test"
    cat "build/$preset.test.log"
    [ "$code" -eq 0 ] || status=1
done
exit $status
