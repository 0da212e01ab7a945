#!/usr/bin/env bash
# Makes the base Wine prefix of a build folder, once: wineboot, unmanaged
# windows (no 2-second wait when a window hides without a window manager)
# and the Marlett font that draws the caption buttons. Every Wine session
# (scripts/wine-session.sh) starts from a copy of it. Several callers at
# once: the first makes it, the others wait for it, saying so.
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
ready=$base/.pelno-ready
if [ -f "$ready" ] && [ ! -L "$base" ]; then
    echo "$base"
    exit 0
fi

# The lock is a folder of this command's own, never a file that a link
# could redirect.
lock=$build/wine-base.lock
mkdir -p "$lock"
[ ! -L "$lock" ] && [ -O "$lock" ] || die "$lock is not a folder of $(id -un)'s; remove it"
exec 9<"$lock"
if ! flock -n 9; then
    echo "$me: another command is making the Wine prefix $base; waiting for it" >&2
    flock 9
fi
if [ ! -f "$ready" ]; then
    wine_env "$base"
    trap 'wineserver -k 2>/dev/null; exit 130' INT TERM
    echo "$me: making the Wine prefix $base (once; about 10 s)" >&2
    rm -rf "$base"
    log=$build/wine-base.log
    rm -f "$log"
    { DISPLAY= wineboot -i && wineserver -w; } </dev/null >"$log" 2>&1 9<&- \
        || { cat "$log" >&2; die "wineboot failed in $base"; }
    DISPLAY= wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >>"$log" 2>&1 9<&- \
        || { cat "$log" >&2; die "cannot set unmanaged windows in $base"; }
    wineserver -w
    cp /usr/share/wine/fonts/marlett.ttf "$base/drive_c/windows/Fonts/" 2>/dev/null || true
    : >"$ready"
fi
echo "$base"
