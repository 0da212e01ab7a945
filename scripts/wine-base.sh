#!/usr/bin/env bash
# The base Wine prefix of a build folder, and copies of it: every Wine
# prefix of the project's is one. This script alone knows the base's layout.
#
# The base, BUILD_FOLDER/wine-base, is made once: wineboot, unmanaged
# windows (no 2-second wait each time a window hides without a window
# manager) and the Marlett font that draws the caption buttons. It is made
# again when Wine changes (a prefix records the time of the wine.inf that
# made it, and Wine would update one that differs). Several callers at once:
# the first makes it, the others wait for it, saying so.
#
# A copy (--copy PREFIX) has the base's registry, settings, .ini files and
# user folders of its own, and the rest of drive_c (system DLLs and fonts,
# which Wine only reads) as hard links to the base's, where the two share a
# file system. It is made whole beside PREFIX, then put in its place, with
# its Wine server's folder made at once (two programs that start together in
# a prefix without one may race to make it, and one fails). A copy that the
# Wine installed now did not make is made anew.
set -euo pipefail
usage="usage: scripts/wine-base.sh BUILD_FOLDER
       scripts/wine-base.sh --copy PREFIX [--managed] BUILD_FOLDER
Makes BUILD_FOLDER/wine-base, the Wine prefix that every other one copies,
once, and prints its path; --copy makes PREFIX a copy of it, with managed
windows (for a desktop with a window manager) if --managed."
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wine.sh"
options "--copy= --managed" "$@"
[ ${#arguments[@]} -eq 1 ] || misuse "one build folder, please"
[ -n "$copy" ] || [ -z "$managed" ] || misuse "--managed goes with --copy PREFIX"
build=$(caller_path "${arguments[0]}")
[ -d "$build" ] && [ ! -L "$build" ] || die "the build folder $build does not exist (build first: scripts/build.sh windows)"
need_safe_folder "$build" "make a Wine prefix from $build" "name a build folder of your own (scripts/build.sh windows makes build/windows)"
base=$build/wine-base
lock=$build/.locks/wine-base

base_ready() { [ -f "$base/.pelno-ready" ] && wine_prefix_current "$base"; }

# What Wine starts here carries a mark, and ends with this command on every
# way out; its output goes to a log, shown if the command fails.
work= mark= log=
need_work() {
    [ -z "$work" ] || return 0
    temp_folder work pelno-base
    mark=PELNO_BASE_${work##*.}=$work log=$work/wine.log
    on_exit end_wine
}
in_prefix() { # PREFIX COMMAND...
    need_work
    wine_env "$1"
    shift
    DISPLAY= with_mark "$mark" interruptible "$@" </dev/null >>"$log" 2>&1
}
end_wine() {
    end_marked "$mark"
    [ "$exit_code" -eq 0 ] || [ ! -s "$log" ] || cat -- "$log" >&2
}

make_base() {
    base_ready && return 0
    with_lock "$lock" "another command making the Wine prefix $base"
    base_ready && return 0
    echo "$me: making the Wine prefix $base (once)" >&2
    rm -rf -- "$base"
    # Wine's server keeps its socket in a folder of this command's own.
    need_work
    local -x TMPDIR=$work
    # (Its settings are written by the server that wineboot started, which
    # is waited for once: it ends some seconds after its last program.)
    in_prefix "$base" wineboot -i || die "wineboot failed in $base"
    set_managed "$base" N
    cp /usr/share/wine/fonts/marlett.ttf "$base/drive_c/windows/Fonts/" 2>/dev/null || true
    # (That server's folder was in the work folder.)
    rm -f -- "$base/wineserver"
    : >"$base/.pelno-ready"
    unlock "$lock"
    echo "$me: the Wine prefix $base is ready" >&2
}

set_managed() { # PREFIX Y|N
    in_prefix "$1" wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$2" /f \
        && in_prefix "$1" wineserver -w || die "cannot set Managed=$2 in $1"
}

copy_base() {
    local new=$prefix.new entry link=-l prefix_held
    wine_prefix_current "$prefix" && return 0
    private_tmpdir
    made_private "${prefix%/*}" "make a Wine prefix in ${prefix%/*}"
    prefix_lock prefix_held "$prefix"
    with_lock "$prefix_held.new" "another command making the Wine prefix $prefix"
    wine_prefix_current "$prefix" && return 0
    make_base
    with_lock --shared "$lock" "the Wine prefix $base being made"
    base_ready || die "the Wine prefix $base is not ready"
    rm -rf -- "$new"
    on_exit remove_new
    mkdir -- "$new" "$new/drive_c"
    [ "$(stat -c %d -- "$base")" = "$(stat -c %d -- "$new")" ] || link=
    cp -a -- "$base/dosdevices" "$base"/*.reg "$base/.update-timestamp" "$new/"
    for entry in "$base/drive_c"/*; do
        case ${entry##*/} in
            users) cp -a -- "$entry" "$new/drive_c/" ;;
            *) cp -a $link -- "$entry" "$new/drive_c/" ;;
        esac
    done
    # (Programs write .ini files in place.)
    for entry in "$new/drive_c/windows"/*.ini; do
        [ -f "$entry" ] && rm -- "$entry" && cp -a -- "$base/drive_c/windows/${entry##*/}" "$entry"
    done
    unlock "$lock"
    [ -z "$managed" ] || set_managed "$new" Y
    # Its server's folder, named in the prefix, made by one server alone
    # (which ends with this command).
    in_prefix "$new" wineserver -p0 || true
    # An old one goes once no program runs in it (wine-here.sh).
    if [ -d "$prefix" ]; then
        with_lock "$prefix_held" "the programs in the old Wine prefix $prefix to end"
        rm -rf -- "$prefix"
    fi
    mv -T -- "$new" "$prefix"
}
remove_new() { rm -rf -- "$prefix.new"; }

if [ -n "$copy" ]; then
    prefix=$(caller_path "$copy")
    copy_base
else
    make_base
    echo "$base"
fi
