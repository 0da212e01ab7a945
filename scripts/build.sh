#!/usr/bin/env bash
# Builds TARGETS (default: all) of a preset (native, sanitize, windows) in
# build/PRESET, configuring the folder first only when it is not configured
# yet or the presets changed: the build itself re-runs CMake when a CMake
# file has changed. The build's output is shown only when it fails.
#
#   scripts/build.sh PRESET [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
shift
dir=build/$preset
mkdir -p build

if [ ! -f "$dir/build.ninja" ] || [ CMakePresets.json -nt "$dir/build.ninja" ]; then
    # A folder that another generator configured (an older checkout) starts afresh.
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -q -x 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
        rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
    cmake --preset "$preset" >"$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log" >&2; echo "build.sh: configuring $preset failed" >&2; exit 1; }
fi
cmake --build --preset "$preset" ${1:+--target "$@"} >"$dir.build.log" 2>&1 \
    || { cat "$dir.build.log" >&2; echo "build.sh: building $preset failed" >&2; exit 1; }
