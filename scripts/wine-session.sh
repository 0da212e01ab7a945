#!/usr/bin/env bash
# Runs a command in a Wine session of its own, thrown away afterwards: a new
# prefix copied from the build folder's base (scripts/wine-base.sh), on a
# new Xvfb display that only this session's clients may use (an MIT cookie
# in a private file, XAUTHORITY set), with openbox if asked. Returns the
# command's exit code, or the signal's (scripts/lib/common.sh); ends exactly what it
# started on every way out, and leaves no file behind.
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
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wine.sh"
options "--wm" "$@"
set -- "${arguments[@]}"
[ $# -ge 2 ] || misuse "a build folder and a command, please"
build=$(caller_path "$1")
shift

# Wine reaches a program by its Unix path in the locale's character set.
utf8_locale
temp_folder session pelno-session
prefix=$session/prefix
# Unique to this session, and not exported: only what it starts has it.
mark=PELNO_SESSION_${session##*.}=$session

# Ends what the session started: Wine's processes through their server
# (which also reaches a program started with an environment of its own),
# then every marked process left (a Wine program started after that, a job
# the command left behind, the display, the window manager). The folder
# goes after this, as every temporary folder does.
end_everything() {
    if [ -d "$prefix" ]; then
        WINEPREFIX=$prefix TMPDIR=$session/tmp wineserver -k </dev/null >/dev/null 2>&1 || true
    fi
    end_marked "$mark"
}
end_session() {
    end_everything
    # The guard reads that the session has ended what it started, and ends.
    # (In a subshell: were the guard gone, SIGPIPE would end that alone.)
    (echo ended >&"$guard") 2>/dev/null
    exec {guard}>&-
    wait "$guard_pid" 2>/dev/null
}

# The guard: it waits on a pipe that only this script holds open (no
# program it starts gets it). A line on it says that this script has ended
# what it started; the pipe's end with no line, that this script was killed
# outright, and the guard cleans up. (Not whether this script still runs
# once the end comes: a process that is being killed has closed its files
# before it shows as ended, and on a busy machine a look can fall between
# the two.)
exec {guard}> >(
    # (A signal that ends the session leaves the guard be: the session ends
    # what it started itself.)
    trap '' INT TERM HUP
    { read -r _ || { end_everything; rm -rf -- "$session"; }; } >/dev/null 2>&1
)
guard_pid=$!
close_on_exec "$guard"
on_exit end_session
umask 077
mkdir "$session/tmp"

# The prefix, made by the script that owns the base; its Wine server's
# folder in the session's TMPDIR.
TMPDIR=$session/tmp interruptible "$mark" "$pelno_root/scripts/wine-base.sh" --copy "$prefix" "$build"

# The display: the server takes only this cookie; the client's entry names
# the display that the server picked. xauth reads the entries on its
# standard input: on its command line, every local user could read them.
cookie=$(mcookie)
: >"$session/server.auth"
: >"$session/client.auth"
printf 'add :0 MIT-MAGIC-COOKIE-1 %s\n' "$cookie" | xauth -q -f "$session/server.auth" source -
env "$mark" Xvfb -displayfd 3 -auth "$session/server.auth" -nolisten tcp -screen 0 1024x768x24 \
    3>"$session/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 400); do [ -s "$session/display" ] && break; runs "$xvfb" || break; sleep 0.025; done
[ -s "$session/display" ] || die "Xvfb did not start"
DISPLAY=:$(head -n 1 "$session/display")
export DISPLAY
export XAUTHORITY=$session/client.auth
printf 'add %s MIT-MAGIC-COOKIE-1 %s\n' "$DISPLAY" "$cookie" | xauth -q -f "$XAUTHORITY" source -
unset cookie

if [ -n "$wm" ]; then
    start_openbox "$session/openbox.log" env "$mark" || true
    window_manager_runs || die "openbox did not start on $DISPLAY ($(runs "$openbox_pid" && echo "it runs" || echo "it ended"): $(grep -v 'menu file' "$session/openbox.log" | tail -n 1))"
fi

wine_env "$prefix"
export TMPDIR=$session/tmp
interruptible "$mark" "$@"
