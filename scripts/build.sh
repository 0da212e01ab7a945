#!/usr/bin/env bash
# Builds TARGETS (default: all) of a preset in build/PRESET, configuring the
# folder first only when it is not configured yet or the presets changed:
# the build itself re-runs CMake when a CMake file (or res/version.h) has
# changed. The build's output is shown only when it fails. One build at a
# time in a build folder: a second one says so and waits for the first. The
# build's tools get a temporary folder of their own, which goes with it,
# also when it is interrupted. (The steps are scripts/lib/build.sh's, which
# the run command takes in its own shell.)
set -euo pipefail
usage="usage: scripts/build.sh PRESET [TARGET...]
       scripts/build.sh --writable
Builds TARGETs (default: all) of PRESET (native, sanitize or windows) in build/PRESET.
--writable only checks that this user can build in this clone, and makes build/."
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/build.sh"
options "--writable" "$@"
set -- "${arguments[@]}"
cd "$pelno_root"

if [ -n "$writable" ]; then
    [ $# -eq 0 ] || misuse "--writable takes no preset or targets"
    usable_name
    build_folder
    exit
fi
[ $# -gt 0 ] || misuse "which preset?"
preset=$1
shift
case $preset in
    native|sanitize|windows) ;;
    *) misuse "no preset '$preset'" ;;
esac
for target in "$@"; do
    [[ $target != -* ]] || misuse "'$target' is no target (no target begins with -)"
done
build_preset "$preset" "$@"
