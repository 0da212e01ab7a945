#!/usr/bin/env bash
# shellcheck shell=bash
[ "${BASH_SOURCE[0]}" != "$0" ] || { echo "scripts/lib/build.sh: a library that the commands source, not a command to run" >&2; exit 2; }
# The build and the packages it needs, for the commands that build
# (sourced after scripts/lib/common.sh). scripts/build.sh is its command.
#
#   usable_name             dies unless CMake and Ninja can build in the clone
#   usable_tree [PRESET]    dies unless build/ (of it, what a build of PRESET
#                           writes in) is this user's to build in
#   build_preset PRESET [TARGET...]  builds them in build/PRESET, saying
#                           nothing unless it fails (build_worked set when
#                           there was work to do)
#   need_packages           installs what is missing, asking dpkg only when
#                           its database may have changed since last seen
#   packages_seen           notes that, once the build found build/ usable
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

# The clone's folder, and every folder above it, must be safe as --out's
# are (scripts/lib/common.sh: unsafe_folder); root builds only in a clone of root's, so
# that "sudo scripts/run.sh" in a user's clone stops at once. Everything in
# build/ that a build writes in must be this user's own, every folder there
# writable by its owner, and nothing there (but a link, whose mode is no
# one's) writable by a group or by others (a private group of this user's
# alone aside): a member of the group could change a build.ninja in place,
# and the next build would run what they wrote. Such a tree stops here with
# one line naming it and what to do, before anything is written in it.
# Judged by owner and mode, not by "may I write it", since root may write
# everything. A build/ or build/PRESET that is a symbolic link is refused
# too: nothing here writes through a link. A build of PRESET writes in
# build/PRESET and beside it (its logs, the packages' stamp, build/.locks):
# the other presets' folders are looked at, not walked. (The folder names
# run from the clone's top.)
usable_tree() { # [PRESET]
    local me_uid=$EUID bad link top=$pelno_root owner_uid uid mode group group_ok= entry
    local -A st=()
    for link in build ${1:+build/$1}; do
        [ ! -L "$link" ] || die "$top/$link is a symbolic link (to $(readlink -- "$link")); remove the link and build again"
    done
    stat_of st . || die "cannot look at $top"
    owner_uid=${st[uid]}
    [ "$me_uid" -ne 0 ] || [ "$owner_uid" -eq 0 ] || die "will not build in $top as root: the clone belongs to $(stat -c %U -- .); run it as $(stat -c %U -- .), without sudo"
    need_safe_folder "$top" "build in $top" "clone Pelno into a folder of your own that no one else may write"
    if [ ! -e build ]; then
        [ "$owner_uid" = "$me_uid" ] || die "cannot make the build folder in $top: that folder belongs to $(stat -c %U -- .); clone Pelno into a folder of your own and build there"
        [ -n "$(find . -maxdepth 0 -perm -u+w)" ] || die "cannot make the build folder in $top: its owner, $(id -un), has taken its write permission; give it back (chmod u+w '$top') and build again"
        return 0
    fi
    # An entry that another build or a test's throwaway Wine session replaces
    # or removes meanwhile can seem wrong for a moment: each one found is
    # looked at again, alone. Inside a Wine prefix's drive_c (thousands of
    # system files, nine in ten of build/'s entries) only drive_c itself is
    # looked at: a prefix that another user made is theirs from the top, and
    # the run command pays for this walk before every start. (Whether this
    # user's group is a private one is asked only when an entry needs it.)
    local is_foreign walk=(build)
    foreign() { find "$@" -path '*/drive_c/*' -prune -o "${is_foreign[@]}" -print0 2>/dev/null; }
    found() {
        is_foreign=('(' ! -user "$me_uid" -o -type d ! -perm -u+w -o ! -type l -perm /002
                    -o ! -type l -perm /020 ${group_ok:+! -group "$group_ok"} ')')
        walk=(build)
        [ -z "${1-}" ] || walk+=(-path 'build/*' ! -path "build/$1" ! -path "build/$1/*" -prune '(' "${is_foreign[@]}" -print0 -o -true ')' -o)
        bad=
        while IFS= read -r -d '' entry; do
            [ -z "$(foreign "$entry" -maxdepth 0 | tr -d '\0')" ] || { bad=$entry; break; }
        done < <(foreign "${walk[@]}")
    }
    found "${1-}"
    [ -n "$bad" ] || return 0
    read -r uid mode group < <(stat -c '%u %a %g' -- "$bad")
    if [ "$uid" = "$me_uid" ] && (( 8#$mode & 020 )) && ! (( 8#$mode & 002 )) && [ "$group" = "$(id -g)" ] && own_group "$group"; then
        group_ok=$group
        found "${1-}"
        [ -n "$bad" ] || return 0
        read -r uid mode group < <(stat -c '%u %a %g' -- "$bad")
    fi
    if [ "$uid" = "$me_uid" ] && [ ! -L "$bad" ] && (( 8#$mode & 022 )); then
        die "cannot build in $top/$bad: it may be written by $( (( 8#$mode & 002 )) && echo "every user" || echo "the group $(stat -c %G -- "$bad")") (mode $mode), who could change what the build runs; take that away from the whole build folder (chmod -R go-w '$top/build') and build again"
    fi
    if [ "$owner_uid" != "$me_uid" ]; then
        die "cannot build in $top/$bad: it belongs to $(stat -c %U -- "$bad"), and so does the clone; clone Pelno into a folder of your own and build there"
    fi
    [ ! -O "$bad" ] || die "cannot build in $top/$bad: its owner, $(id -un), has taken its write permission; give it back to the whole build folder (chmod -R u+w '$top/build') and build again"
    die "cannot build in $top/$bad: it belongs to $(stat -c %U -- "$bad"); remove '$top/build' as its owner (for example: sudo rm -rf '$top/build'), or clone Pelno anew, and build again"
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
    usable_tree "$preset"
    [ -d "$dir" ] || mkdir -p "$dir"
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
# once the build has found build/ to be this user's (packages_seen).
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
