#!/usr/bin/env bash
# shellcheck shell=bash
[ "${BASH_SOURCE[0]}" != "$0" ] || { echo "scripts/lib/build.sh: a library that the commands source, not a command to run" >&2; exit 2; }
# The build and the packages it needs, for the commands that build
# (sourced after scripts/lib/common.sh). scripts/build.sh is its command.
#
#   usable_name             dies unless CMake and Ninja can build in the clone
#   build_preset PRESET [TARGET...]  builds them in build/PRESET, saying
#                           nothing unless it fails (build_worked set when
#                           there was work to do)
#   need_packages           installs what is missing, asking dpkg only when
#                           its database may have changed since last seen
#   packages_seen           notes that, once build/ has been found usable
# Each dies with one line that says what to do.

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

# build_preset PRESET [TARGET...]: one build at a time in a build folder; a
# second one says so and waits for the first. A build with nothing to do
# asks Ninja and ends, rewriting nothing (its logs stay those of the last
# build that did work).
build_worked=
build_preset() {
    local preset=$1 dir=build/$1
    shift
    usable_name
    build_folder
    [ -d "$dir" ] || mkdir -- "$dir"
    local lock=$pelno_root/build/.locks/$preset.build
    with_lock "$lock" "another build of $preset in $dir"
    # Ninja itself, not through "cmake --build" (the presets set nothing
    # else for the build): asking it whether there is anything to do takes a
    # few milliseconds, not twenty, and the run command pays it before every
    # start.
    if built_configured "$dir" && [[ $(ninja -C "$dir" -n "$@" 2>&1) == *"ninja: no work to do." ]]; then
        unlock "$lock"
        return 0
    fi
    # The logs are made anew, never written through a link that stands in
    # their place: the old ones are removed first, and each is created only
    # if nothing has taken its name meanwhile (noclobber).
    rm -f -- "$dir.configure.log" "$dir.build.log"
    # The build's tools keep their temporary files in a folder of the
    # build's own, which goes with it (gcc's lto-wrapper, sent SIGHUP,
    # leaves its files behind). It is in TMPDIR, not in the clone: the
    # path's characters go into a makefile that lto-wrapper has make read.
    local build_tmp
    # shellcheck disable=SC2034 # read by run.sh, which sources this file
    build_worked=1
    temp_folder build_tmp pelno-build
    local -x TMPDIR=$build_tmp
    if ! built_configured "$dir"; then
        # A folder that another generator configured (an older checkout) starts afresh.
        if [ -f "$dir/CMakeCache.txt" ] && ! grep -q -x 'CMAKE_GENERATOR:INTERNAL=Ninja' "$dir/CMakeCache.txt"; then
            rm -rf -- "$dir/CMakeCache.txt" "$dir/CMakeFiles"
        fi
        build_logged "$dir.configure.log" "configuring $preset" cmake --preset "$preset"
    fi
    # (Ninja re-runs CMake itself when a CMake file changed.)
    build_logged "$dir.build.log" "building $preset" ninja -C "$dir" "$@"
    rm -rf -- "$build_tmp"
    unlock "$lock"
}
built_configured() { [ -f "$1/build.ninja" ] && [ ! CMakePresets.json -nt "$1/build.ninja" ]; }
build_logged() { # LOG WHAT COMMAND...
    local log=$1 what=$2
    shift 2
    (set -C; : >"$log") && interruptible "$@" >>"$log" 2>&1 || { cat -- "$log" >&2; die "$what failed"; }
}

# The packages are asked for only when dpkg's database, its architectures
# or the list of packages may have changed since they were all found there:
# dpkg replaces its status file on every change, so a new inode, size or
# time stamp shows one. A stamp that cannot be read is one to make again,
# once build/ has been found to be this user's (packages_seen).
# (What is seen is seen before the query: a change made meanwhile shows at
# the next run.)
packages_stamp=build/install-deps.stamp packages_now=
packages_state() { # VAR: set to what is seen of them, or empty
    local _file _line=
    local -A _st=()
    for _file in /var/lib/dpkg/status /var/lib/dpkg/arch scripts/install-deps.sh; do
        if ! stat_of _st "$_file"; then _line=; break; fi
        _line+="$_file ${_st[device]} ${_st[inode]} ${_st[size]} ${_st[mtime]}"$'\n'
    done
    printf -v "$1" '%s' "$_line"
}
need_packages() {
    local now stamp=
    packages_now=
    packages_state now
    [ ! -f "$packages_stamp" ] || [ ! -r "$packages_stamp" ] || IFS= read -r -d "" stamp <"$packages_stamp" || true
    [ -z "$now" ] || [ "$now" != "$stamp" ] || return 0
    packages_now=$now
    "$pelno_root/scripts/install-deps.sh"
}
packages_seen() {
    [ -n "$packages_now" ] || return 0
    rm -f -- "$packages_stamp"
    printf '%s' "$packages_now" >"$packages_stamp"
    packages_now=
}
