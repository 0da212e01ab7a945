#!/usr/bin/env bash
# Builds TARGETS (default: all) of a preset in build/PRESET, configuring the
# folder first only when it is not configured yet or the presets changed:
# the build itself re-runs CMake when a CMake file (or res/version.h) has
# changed. The build's output is shown only when it fails. One build at a
# time in a build folder: a second one says so and waits for the first.
set -euo pipefail
usage="usage: scripts/build.sh PRESET [TARGET...]
       scripts/build.sh --writable
Builds TARGETs (default: all) of PRESET (native, sanitize or windows) in build/PRESET.
--writable only checks that this user can build in this clone, and makes build/."
source "$(dirname "$0")/lib.sh"
help_or_usage "$@"
[ $# -gt 0 ] || misuse "which preset?"
cd "$pelno_root"

# The clone's path as CMake and Ninja get it. They cannot take some
# characters in a path: CMake splits lists at ";" and takes no "#", "<" or
# ">" in a custom command's output, Ninja ends a path at "|", and its reader
# of the compiler's dependency files stops at "`", "'", "&", "*", "?", "^"
# and controls, so that such a build is never up to date. A clone whose path
# holds one is refused here, naming them, before anything is built.
usable_name() {
    local odd chars=';"\\#|<>`'"'"'&*?^'
    # (Most paths hold none: that is seen without starting a command.)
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
        [ "$(stat -c %u -- .)" = "$me_uid" ] && [ -n "$(find . -maxdepth 0 -perm -u+w)" ] && return 0
        die "cannot make the build folder in $top: that folder is owned by $(stat -c %U -- .) and is not $(id -un)'s to write; clone Pelno into a folder of your own and build there"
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
        die "cannot build in $top/$bad: it is owned by $(stat -c %U -- "$bad"), and so is the clone; clone Pelno into a folder of your own and build there"
    fi
    [ ! -O "$bad" ] || die "cannot build in $top/$bad: its owner, $(id -un), has taken its write permission; give it back (chmod u+w $(printf %q "$top/$bad")) and build again"
    die "cannot build in $top/$bad: it is owned by $(stat -c %U -- "$bad"); remove $(printf %q "$top/build") as its owner (for example: sudo rm -rf $(printf %q "$top/build")), or clone Pelno anew, and build again"
}

if [ "$1" = --writable ]; then
    [ $# -eq 1 ] || misuse "--writable takes no targets"
    usable_name
    usable_tree
    mkdir -p build
    exit
fi
preset=$1
shift
case $preset in
    native|sanitize|windows) ;;
    *) misuse "no preset '$preset'" ;;
esac
dir=build/$preset
usable_name
usable_tree "$preset"
[ -d "$dir" ] || mkdir -p "$dir"

# The lock is a folder of this command's own, never a file that a link
# could redirect; no command of the build inherits it.
lock=$dir.build.lock
[ -d "$lock" ] || mkdir -p "$lock"
[ ! -L "$lock" ] && [ -O "$lock" ] || die "$pelno_root/$lock is not a folder of $(id -un)'s; remove it"
exec 9<"$lock"
if ! flock -n 9; then
    echo "$me: another build of $preset is running in $dir; waiting for it" >&2
    flock 9
fi

# The logs are made anew, never written through a link that stands in their
# place: the old one is removed, and the new one is created only if nothing
# has taken its name meanwhile (noclobber).
logged() { # LOG WHAT COMMAND...
    local log=$1 what=$2
    shift 2
    rm -f -- "$log"
    (set -C; exec "$@" >"$log" 2>&1 9<&-) || { cat -- "$log" >&2; die "$what failed"; }
}
rm -f -- "$dir.configure.log" "$dir.build.log"

if [ ! -f "$dir/build.ninja" ] || [ CMakePresets.json -nt "$dir/build.ninja" ]; then
    # A folder that another generator configured (an older checkout) starts afresh.
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -q -x 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
        rm -rf -- "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
    logged "$dir.configure.log" "configuring $preset" cmake --preset "$preset"
fi
# Ninja itself, not through "cmake --build" (the presets set nothing else
# for the build): a build with nothing to do takes a few milliseconds, not
# twenty, and the run command pays it before every start. Ninja re-runs
# CMake itself when a CMake file changed.
logged "$dir.build.log" "building $preset" ninja -C "$dir" "$@"
