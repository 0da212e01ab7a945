#!/usr/bin/env bash
# Builds TARGETS (default: all) of a preset (native, sanitize, windows) in
# build/PRESET, configuring the folder first only when it is not configured
# yet or the presets changed: the build itself re-runs CMake when a CMake
# file (or res/version.h) has changed. The build's output is shown only when
# it fails.
#
#   scripts/build.sh PRESET [TARGET...]
#   scripts/build.sh --writable      only check that build/ can be written
set -euo pipefail
cd "$(dirname "$0")/.."

# The build folder, and every folder in it, must be this user's to write: a
# folder that root made (an earlier "sudo scripts/run.sh", say), or a clone
# that is read-only, stops here with one line that names it and its owner.
writable() {
    local bad
    if [ -e build ]; then
        bad=$(find build -type d ! -writable -print -quit 2>/dev/null)
        [ -z "$bad" ] && [ -w build ] || bad=${bad:-build}
    elif [ ! -w . ]; then
        bad=.
    fi
    [ -n "${bad:-}" ] || return 0
    bad=$(realpath -- "$bad")
    if [ "$bad" = "$(pwd -P)" ]; then
        echo "build.sh: cannot make the build folder in $bad: that folder is owned by $(stat -c %U -- "$bad") and $(id -un) may not write it; make it writable, or clone Pelno into a folder you can write" >&2
    else
        echo "build.sh: cannot write the build folder $bad: it is owned by $(stat -c %U -- "$bad") and $(id -un) may not write it; remove $(pwd -P)/build as its owner (for example: sudo rm -rf '$(pwd -P)/build') and build again" >&2
    fi
    return 1
}

if [ "${1:-}" = --writable ]; then
    writable
    exit
fi
preset=$1
shift
dir=build/$preset
writable || exit 1
mkdir -p build
rm -f "$dir.configure.log" "$dir.build.log"

if [ ! -f "$dir/build.ninja" ] || [ CMakePresets.json -nt "$dir/build.ninja" ]; then
    # A folder that another generator configured (an older checkout) starts afresh.
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -q -x 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
        rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
    cmake --preset "$preset" >"$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log" >&2; echo "build.sh: configuring $preset failed" >&2; exit 1; }
fi
# Ninja itself, not through "cmake --build" (the presets set nothing else
# for the build): a build with nothing to do takes a few milliseconds, not
# twenty, and the run command pays it before every start. Ninja re-runs
# CMake itself when a CMake file changed.
ninja -C "$dir" "$@" >"$dir.build.log" 2>&1 \
    || { cat "$dir.build.log" >&2; echo "build.sh: building $preset failed" >&2; exit 1; }
