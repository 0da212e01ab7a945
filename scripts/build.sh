#!/usr/bin/env bash
# Builds TARGETS (default: all) of a preset in build/PRESET, configuring the
# folder first only when it is not configured yet or the presets changed:
# the build itself re-runs CMake when a CMake file (or res/version.h) has
# changed. The build's output is shown only when it fails. One build at a
# time in a build folder: a second one says so and waits for the first. The
# build's tools get a temporary folder of their own, which goes with it,
# also when it is interrupted.
set -euo pipefail
usage="usage: scripts/build.sh PRESET [TARGET...]
       scripts/build.sh --writable
Builds TARGETs (default: all) of PRESET (native, sanitize or windows) in build/PRESET.
--writable only checks that this user can build in this clone, and makes build/."
source "$(dirname "$0")/lib.sh"
options "--writable" "$@"
set -- "${arguments[@]}"
cd "$pelno_root"

# The clone's path as CMake and Ninja get it. They cannot take some
# characters in a path: CMake splits lists at ";" and takes no "#", "<" or
# ">" in a custom command's output, Ninja ends a path at "|", and its reader
# of the compiler's dependency files stops at "`", "'", "&", "*", "?", "^"
# and controls, so that such a build is never up to date. A clone whose path
# holds one is refused here, naming them, before anything is built. (So a
# path in a message here may be given in single quotes for any shell.)
usable_name() {
    local odd chars=';"\\#|<>`'"'"'&*?^'
    # (Most paths hold none: that is seen without starting a command.)
    # shellcheck disable=SC2101 # [:cntrl:] is inside the bracket expression
    [[ $pelno_root == *["$chars"[:cntrl:]]* ]] || return 0
    odd=$(printf '%s' "$pelno_root" | LC_ALL=C tr -d -c "$chars" | fold -w1 | sort -u | sed -e "s/^'\$/\"'\"/" -e t -e "s/.*/'&'/" | paste -s -d' ')
    [[ $pelno_root != *[[:cntrl:]]* ]] || odd+="${odd:+ }control characters"
    [ -z "$odd" ] && return 0
    die "cannot build in $(printf %q "$pelno_root"): its path holds $odd, which CMake and Ninja cannot build in; clone Pelno into a folder whose path has none of them"
}

# Everything in build/ must be this user's own, and every folder in it
# writable by its owner: a tree that root made (an earlier "sudo
# scripts/run.sh", say) stops here with one line naming it and its owner,
# before anything is written in it. Judged by owner and mode, not by
# "may I write it", since root may write everything. A build/ or
# build/PRESET that is a symbolic link is refused too: nothing here writes
# through a link.
usable_tree() { # [PRESET]
    local me_uid=$EUID bad link top=$pelno_root
    for link in build ${1:+build/$1}; do
        [ ! -L "$link" ] || die "$top/$link is a symbolic link (to $(readlink -- "$link")); remove the link and build again"
    done
    if [ ! -e build ]; then
        [ "$(stat -c %u -- .)" = "$me_uid" ] || die "cannot make the build folder in $top: that folder belongs to $(stat -c %U -- .); clone Pelno into a folder of your own and build there"
        [ -n "$(find . -maxdepth 0 -perm -u+w)" ] || die "cannot make the build folder in $top: its owner, $(id -un), has taken its write permission; give it back (chmod u+w '$top') and build again"
        return 0
    fi
    # An entry that another build or a test's throwaway Wine session replaces
    # or removes meanwhile can seem wrong for a moment: each one found is
    # looked at again, alone. Inside a Wine prefix's drive_c (thousands of
    # system files, nine in ten of build/'s entries) only drive_c itself is
    # looked at: a prefix that another user made is theirs from the top, and
    # the run command pays for this walk before every start.
    foreign() { find "$@" -path '*/drive_c/*' -prune -o \( ! -user "$me_uid" -o -type d ! -perm -u+w \) -print0 2>/dev/null; }
    bad=
    while IFS= read -r -d '' entry; do
        [ -z "$(foreign "$entry" -maxdepth 0 | tr -d '\0')" ] || { bad=$entry; break; }
    done < <(foreign build)
    [ -n "$bad" ] || return 0
    if [ "$(stat -c %u -- .)" != "$me_uid" ]; then
        die "cannot build in $top/$bad: it belongs to $(stat -c %U -- "$bad"), and so does the clone; clone Pelno into a folder of your own and build there"
    fi
    [ ! -O "$bad" ] || die "cannot build in $top/$bad: its owner, $(id -un), has taken its write permission; give it back to the whole build folder (chmod -R u+w '$top/build') and build again"
    die "cannot build in $top/$bad: it belongs to $(stat -c %U -- "$bad"); remove '$top/build' as its owner (for example: sudo rm -rf '$top/build'), or clone Pelno anew, and build again"
}

if [ -n "$writable" ]; then
    [ $# -eq 0 ] || misuse "--writable takes no preset or targets"
    usable_name
    usable_tree
    mkdir -p build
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
dir=build/$preset
usable_name
usable_tree "$preset"
[ -d "$dir" ] || mkdir -p "$dir"
with_lock "$dir.build.lock" "another build of $preset in $dir"

# The logs are made anew, never written through a link that stands in their
# place: the old ones are removed first, and each is created only if nothing
# has taken its name meanwhile (noclobber).
logged() { # LOG WHAT COMMAND...
    local log=$1 what=$2
    shift 2
    (set -C; : >"$log") && interruptible "$@" >>"$log" 2>&1 || { cat -- "$log" >&2; die "$what failed"; }
}
rm -f -- "$dir.configure.log" "$dir.build.log"

configured() { [ -f "$dir/build.ninja" ] && [ ! CMakePresets.json -nt "$dir/build.ninja" ]; }
# Ninja itself, not through "cmake --build" (the presets set nothing else
# for the build): a build with nothing to do takes a few milliseconds, not
# twenty, and the run command pays it before every start; so does asking
# Ninja whether there is anything to do, which is all such a build does.
if configured && [[ $(ninja -C "$dir" -n "$@" 2>&1) == *"ninja: no work to do." ]]; then
    (set -C; echo "ninja: no work to do." >"$dir.build.log")
    exit 0
fi
# The build's tools keep their temporary files in a folder of the build's
# own, which goes with it (gcc's lto-wrapper, sent SIGHUP, leaves its files
# behind). It is in TMPDIR, not in the clone: the path's characters go into
# a makefile that lto-wrapper has make read.
temp_folder TMPDIR pelno-build
export TMPDIR
if ! configured; then
    # A folder that another generator configured (an older checkout) starts afresh.
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -q -x 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
        rm -rf -- "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
    logged "$dir.configure.log" "configuring $preset" cmake --preset "$preset"
fi
# (Ninja re-runs CMake itself when a CMake file changed.)
logged "$dir.build.log" "building $preset" ninja -C "$dir" "$@"
