#!/usr/bin/env bash
# Runs a command in a Wine session of its own, thrown away afterwards: a new
# prefix copied from the build folder's base (scripts/wine-base.sh), on a
# new Xvfb display that only this session's clients may use (an MIT cookie
# in a private file, XAUTHORITY set), with openbox if asked. Returns the
# command's exit code; ends exactly what it started, by the process IDs it
# holds, also on Ctrl+C (130) and SIGTERM (143), and leaves no file behind.
#
# The command sees WINEPREFIX, DISPLAY, XAUTHORITY and the project's other
# Wine settings; "wine PROGRAM.exe" runs a Windows program there.
set -euo pipefail
usage="usage: scripts/wine-session.sh [--wm] BUILD_FOLDER COMMAND [ARGUMENT...]
Runs COMMAND in a throwaway Wine prefix and X display; --wm starts openbox there."
source "$(dirname "$0")/lib.sh"
help_or_usage "$@"
wm=
[ "${1-}" != --wm ] || { wm=1; shift; }
[ $# -ge 2 ] || misuse "a build folder and a command, please"
[[ $1 != -* ]] || misuse "unknown option $1"
build=$(caller_path "$1")
shift

base=$("$(dirname "$0")/wine-base.sh" "$build")

session=
xvfb= openbox= command_pid=
end_session() {
    local code=$?
    set +e
    trap '' INT TERM
    [ -z "$command_pid" ] || { kill -TERM "$command_pid" 2>/dev/null; wait "$command_pid" 2>/dev/null; }
    if [ -n "$session" ] && [ -d "$session/prefix" ]; then
        WINEPREFIX=$session/prefix wineserver -k 2>/dev/null
        WINEPREFIX=$session/prefix wineserver -w 2>/dev/null
    fi
    local pid
    for pid in $openbox $xvfb; do kill -TERM "$pid" 2>/dev/null; done
    for pid in $openbox $xvfb; do wait "$pid" 2>/dev/null; done
    [ -z "$session" ] || rm -rf "$session"
    exit "$code"
}
trap 'end_session' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

umask 077
session=$(mktemp -d "${TMPDIR:-/tmp}/pelno-session.XXXXXX")

# The prefix: its registry, settings, .ini files and user folders copied,
# the rest of drive_c (system DLLs and fonts, which Wine only reads) hard
# links.
prefix=$session/prefix
mkdir "$prefix"
cp -a "$base/dosdevices" "$base"/*.reg "$base/.update-timestamp" "$prefix/"
mkdir "$prefix/drive_c"
for entry in "$base/drive_c"/*; do
    case ${entry##*/} in
        users) cp -a "$entry" "$prefix/drive_c/" ;;
        *) cp -a -l "$entry" "$prefix/drive_c/" ;;
    esac
done
for ini in "$prefix/drive_c/windows"/*.ini; do
    [ -f "$ini" ] && rm "$ini" && cp -a "$base/drive_c/windows/${ini##*/}" "$ini"
done

# The display: the server takes only this cookie; the client's entry names
# the display that the server picked.
cookie=$(mcookie)
: >"$session/server.auth"
: >"$session/client.auth"
xauth -q -f "$session/server.auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
Xvfb -displayfd 3 -auth "$session/server.auth" -nolisten tcp -screen 0 1024x768x24 \
    3>"$session/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 400); do [ -s "$session/display" ] && break; runs "$xvfb" || break; sleep 0.025; done
[ -s "$session/display" ] || die "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$session/display")
export XAUTHORITY=$session/client.auth
xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"
unset cookie

if [ -n "$wm" ]; then
    openbox --sm-disable </dev/null >/dev/null 2>&1 &
    openbox=$!
    for _ in $(seq 400); do window_manager_runs && break; runs "$openbox" || break; sleep 0.025; done
    window_manager_runs || die "openbox did not start on $DISPLAY"
fi

wine_env "$prefix"
# In the background, so that a signal is acted on at once; with Ctrl+C at
# its default (a script's background job would ignore it).
env --default-signal=INT "$@" &
command_pid=$!
code=0
wait "$command_pid" || code=$?
command_pid=
exit "$code"
