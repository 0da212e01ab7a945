#!/usr/bin/env bash
# Makes the base Wine prefix of a build folder, once: wineboot, unmanaged
# windows (no 2-second wait when a window hides without a window manager)
# and the Marlett font that draws the caption buttons. Every Wine session
# (scripts/wine-session.sh) starts from a copy of it whose system files are
# hard links, so it is made again when Wine changes (Wine would otherwise
# update those files in every session, through the links). Several callers
# at once: the first makes it, the others wait for it, saying so.
#
#   scripts/wine-base.sh BUILD_FOLDER      prints the base prefix's path
set -euo pipefail
usage="usage: scripts/wine-base.sh BUILD_FOLDER
Makes BUILD_FOLDER/wine-base, the Wine prefix that every session copies, once."
source "$(dirname "$0")/lib.sh"
help_or_usage "$@"
[ $# -eq 1 ] || misuse "one build folder, please"
[[ $1 != -* ]] || misuse "unknown option $1"

build=$(caller_path "$1")
[ -d "$build" ] && [ ! -L "$build" ] || die "the build folder $build does not exist (build first: scripts/build.sh windows)"
base=$build/wine-base

# The lock is a folder of this command's own, never a file that a link
# could redirect. Sessions hold it shared while they copy the base.
lock=$build/wine-base.lock
mkdir -p "$lock"
[ ! -L "$lock" ] && [ -O "$lock" ] || die "$lock is not a folder of $(id -un)'s; remove it"

# Ready: made to its end, by the Wine installed now (a prefix records the
# time of the wine.inf that made it, and Wine updates one that differs).
wine_inf=/usr/share/wine/wine.inf
ready() {
    [ -f "$base/.pelno-ready" ] && [ ! -L "$base" ] || return 1
    [ ! -f "$wine_inf" ] || [ "$(tr -d "\r\n" <"$base/.update-timestamp" 2>/dev/null)" = "$(stat -c %Y "$wine_inf")" ]
}
if ready; then
    echo "$base"
    exit 0
fi

exec 9<"$lock"
if ! flock -n 9; then
    echo "$me: another command is making the Wine prefix $base; waiting for it" >&2
    flock 9
fi
if ! ready; then
    # What wineboot starts carries this mark, and ends with this command
    # on every way out; Wine's server keeps its socket in a folder of ours.
    work=$(mktemp -d "${TMPDIR:-/tmp}/pelno-base.XXXXXX")
    mark=PELNO_BASE_${work##*.}=$work
    log=$work/wineboot.log
    cleanup() {
        local code=$?
        set +e
        trap '' INT TERM HUP
        WINEPREFIX=$base TMPDIR=$work wineserver -k </dev/null >/dev/null 2>&1
        end_marked "$mark"
        # The name of the server's folder, which was ours.
        rm -f "$base/wineserver"
        [ "$code" -eq 0 ] || [ ! -s "$log" ] || cat "$log" >&2
        rm -rf "$work"
        exit "$code"
    }
    trap cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    trap 'exit 129' HUP
    echo "$me: making the Wine prefix $base (once; about 10 s)" >&2
    rm -rf "$base"
    in_base() { (wine_env "$base" && env "$mark" TMPDIR="$work" DISPLAY= "$@" </dev/null >>"$log" 2>&1 9<&-); }
    { in_base wineboot -i && in_base wineserver -w; } || die "wineboot failed in $base"
    in_base wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
        || die "cannot set unmanaged windows in $base"
    in_base wineserver -w
    cp /usr/share/wine/fonts/marlett.ttf "$base/drive_c/windows/Fonts/" 2>/dev/null || true
    : >"$base/.pelno-ready"
fi
echo "$base"
