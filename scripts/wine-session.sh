#!/usr/bin/env bash
# Runs a command in a Wine session of its own, thrown away afterwards: a new
# prefix copied from the build folder's base (scripts/wine-base.sh), on a
# new Xvfb display that only this session's clients may use (an MIT cookie
# in a private file, XAUTHORITY set), with openbox if asked. Returns the
# command's exit code; ends exactly what it started, also on Ctrl+C (130),
# SIGTERM (143) and SIGHUP (129), and leaves no file behind.
#
# The command sees WINEPREFIX, DISPLAY, XAUTHORITY, a UTF-8 locale, the
# project's other Wine settings and a TMPDIR of the session's own (where
# Wine keeps its server's socket); "wine PROGRAM.exe" runs a Windows
# program there.
#
# What the session started is found by a mark in its environment, which
# every process inherits, Wine's own daemons included: a Wine program that
# outlives "wineserver -k" is ended too. Should the session itself be killed
# outright (SIGKILL), a guard process that it started first ends the rest
# and removes the folder.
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

# Wine reaches a program by its Unix path in the locale's character set.
utf8_locale
base=$("$(dirname "$0")/wine-base.sh" "$build")

umask 077
session=$(mktemp -d "${TMPDIR:-/tmp}/pelno-session.XXXXXX")
prefix=$session/prefix
# Unique to this session, and not exported: only what it starts has it.
mark=PELNO_SESSION_${session##*.}=$session

# Ends what the session started: Wine's processes through their server
# (which also reaches a program started with an environment of its own),
# then every marked process left (a Wine program started after that, a job
# the command left behind, the display, the window manager); then removes
# the folder.
end_everything() {
    if [ -d "$prefix" ]; then
        WINEPREFIX=$prefix TMPDIR=$session/tmp wineserver -k </dev/null >/dev/null 2>&1 || true
    fi
    end_marked "$mark"
    rm -rf "$session"
}

guard=
command_pid= xvfb= openbox=
end_session() {
    local code=$?
    set +e
    trap '' INT TERM HUP
    [ -z "$command_pid" ] || kill -TERM "$command_pid" 2>/dev/null
    end_everything
    # The guard reads its end now, finds the folder gone and ends.
    if [ -n "$guard" ]; then
        exec {guard}>&-
        wait "$guard_pid" 2>/dev/null
    fi
    wait 2>/dev/null
    exit "$code"
}
trap 'end_session' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# The guard: it waits on a pipe that only this script holds open (what it
# starts gets the pipe closed) and, once its end is read, cleans up unless
# the folder has already gone. Signals that end the session leave it be.
exec {guard}> >(
    trap '' INT TERM HUP
    { read -r _ || true; [ ! -d "$session" ] || end_everything; } >/dev/null 2>&1
)
guard_pid=$!

mkdir "$session/tmp"

# The prefix: its registry, settings, .ini files and user folders copied,
# the rest of drive_c (system DLLs and fonts, which Wine only reads) hard
# links. A base being made again (a new Wine) is not copied meanwhile.
exec {lock}<"$build/wine-base.lock"
flock -s "$lock"
[ -f "$base/.pelno-ready" ] || die "the Wine prefix $base is not ready"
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
exec {lock}<&-

# The display: the server takes only this cookie; the client's entry names
# the display that the server picked.
cookie=$(mcookie)
: >"$session/server.auth"
: >"$session/client.auth"
xauth -q -f "$session/server.auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
env "$mark" Xvfb -displayfd 3 -auth "$session/server.auth" -nolisten tcp -screen 0 1024x768x24 \
    3>"$session/display" </dev/null >/dev/null 2>&1 {guard}>&- &
xvfb=$!
for _ in $(seq 400); do [ -s "$session/display" ] && break; runs "$xvfb" || break; sleep 0.025; done
[ -s "$session/display" ] || die "Xvfb did not start"
export DISPLAY=:$(head -n 1 "$session/display")
export XAUTHORITY=$session/client.auth
xauth -q -f "$XAUTHORITY" add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"
unset cookie

if [ -n "$wm" ]; then
    # (What openbox runs as closes the guard's pipe first.)
    without_guard() { exec {guard}>&-; exec "$@"; }
    start_openbox "$session/openbox.log" without_guard env "$mark" || true
    openbox=$openbox_pid
    window_manager_runs || die "openbox did not start on $DISPLAY ($(runs "$openbox" && echo "it runs" || echo "it ended"): $(grep -v 'menu file' "$session/openbox.log" | tail -n 1))"
fi

wine_env "$prefix"
export TMPDIR=$session/tmp
# In the background, so that a signal is acted on at once; with Ctrl+C at
# its default (a script's background job would ignore it).
env --default-signal=INT "$mark" "$@" {guard}>&- &
command_pid=$!
code=0
wait "$command_pid" || code=$?
command_pid=
exit "$code"
