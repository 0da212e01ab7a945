#!/usr/bin/env bash
# Runs a Windows program on the caller's own display, in the run command's
# persistent Wine prefix: made the first time as a copy of the build's base
# prefix (scripts/wine-base.sh), then kept, so that later starts are warm.
# Its windows are managed where a window manager runs on the display, and
# unmanaged on a bare one. Returns the program's exit code.
#
# Several runs may share the prefix: each waits for, and on Ctrl+C (130)
# ends, only its own program; the last one to end also waits for the
# prefix's own Wine processes (wineserver, services), so that nothing is
# left once every run has ended.
set -euo pipefail
usage="usage: scripts/wine-here.sh [--state FOLDER] BUILD_FOLDER PROGRAM [ARGUMENT...]
Runs PROGRAM on \$DISPLAY under Wine in the prefix FOLDER/prefix (default
BUILD_FOLDER/wine-here), made the first time from BUILD_FOLDER's base prefix."
source "$(dirname "$0")/lib.sh"
help_or_usage "$@"
state=
if [ "${1-}" = --state ]; then
    state=$(value_of "$@") && shift 2 || exit 2
    state=$(caller_path "$state")
fi
[ $# -ge 2 ] || misuse "a build folder and a program, please"
[[ $1 != -* ]] || misuse "unknown option $1"
build=$(caller_path "$1")
shift
state=${state:-$build/wine-here}
[ -n "${DISPLAY:-}" ] || die "no display (DISPLAY is not set)"

[ ! -L "$state" ] || die "$state is a symbolic link; give a folder of your own"
[ -d "$state" ] || mkdir -p "$state"
prefix=$state/prefix
wine_env "$prefix"

# Ctrl+C (or SIGTERM) ends this run with 130, whatever it is doing: a
# step of making the prefix is ended and what it made removed, the program
# is ended, and so are the prefix's Wine processes unless another run's
# program uses them. The trap is set for the whole run: a shell without one
# forgets a Ctrl+C that comes as a command it waits for ends of itself
# (bash leaves Ctrl+C to a program that handles it), and would go on to
# start the program.
step= program= making= running=
interrupted() {
    trap '' INT TERM
    # (The step's own end code, 143 or 130, is not this one's. It may have
    # ended of the same Ctrl+C already, and been waited for.)
    [ -z "$step" ] || { kill -TERM "$step" 2>/dev/null || true; wait "$step" 2>/dev/null || true; }
    [ -z "$program" ] || end_program
    [ -z "$making" ] || rm -rf "$prefix.new"
    # (Asking for the prefix's lock alone gives up this run's shared one.)
    if [ -n "$making$running" ] && [ -d "$prefix" ] && exec 8<"$prefix" && flock -n -x 8; then
        wineserver -k 2>/dev/null || true
        wineserver -w 2>/dev/null || true
    fi
    exit 130
}
end_program() {
    # A Wine program takes no notice of SIGINT, but ends on SIGTERM. (It may
    # have ended just before: nothing here may stop the script.) Once it has
    # ended, bash has taken its exit and its ID is free for another
    # process: it is looked for among this shell's running jobs, never by
    # its ID alone.
    program_runs() { [[ $'\n'$(jobs -rp)$'\n' == *$'\n'"$program"$'\n'* ]]; }
    program_runs || return 0
    kill -TERM "$program" 2>/dev/null || return 0
    for _ in $(seq 100); do program_runs || return 0; sleep 0.05; done
    kill -KILL "$program" 2>/dev/null || true
}
trap interrupted INT TERM

# Managed windows for a desktop with a window manager (framed, listed,
# closed through it); unmanaged ones where none runs, which spares Wine's
# 2-second wait each time a managed window hides. Wine reads the setting at
# each process start; the prefix outlives a change of desktop, so this is
# chosen for each run, and written only when it changes.
managed=N
window_manager_runs && managed=Y
# Whether the prefix is made and set so, as .pelno-managed records once the
# setting is written.
prefix_ready() {
    [ -f "$prefix/.pelno-ready" ] && [ -f "$prefix/.pelno-managed" ] \
        && [ "$(<"$prefix/.pelno-managed")" = "$managed" ]
}

# A step that may take a while runs in the background, so that Ctrl+C is
# acted on at once: bash runs a trap only once the foreground command has
# ended. No step is given a lock: wineserver outlives the run.
in_background() {
    env --default-signal=INT "$@" 8<&- 9<&- &
    step=$!
    local code=0
    wait "$step" || code=$?
    step=
    return $code
}

# The prefix made the first time, as a copy of the base, and the setting
# written when it changes.
make_and_set() {
    if [ ! -f "$prefix/.pelno-ready" ]; then
        echo "$me: making the Wine prefix $prefix (once)" >&2
        # (wine-base.sh prints the base prefix's path: BUILD_FOLDER/wine-base.)
        in_background "$pelno_root/scripts/wine-base.sh" "$build" >/dev/null
        local base=$build/wine-base
        rm -rf "$prefix" "$prefix.new"
        in_background cp -a "$base" "$prefix.new"
        # Not the base's server folder's name: the copy gets one of its own,
        # made now by its server alone (two programs that start together in
        # a prefix without one may race to make it, and one fails).
        rm -f "$prefix.new/wineserver"
        WINEPREFIX=$prefix.new in_background wineserver -p0 </dev/null >/dev/null 2>&1
        # The base's windows are unmanaged.
        echo N >"$prefix.new/.pelno-managed"
        mv "$prefix.new" "$prefix"
    fi
    if ! prefix_ready; then
        in_background wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$managed" /f \
            </dev/null >/dev/null 2>&1 || die "cannot set Managed=$managed in $prefix"
        echo "$managed" >"$prefix/.pelno-managed"
    fi
}

# Making and setting are done under a lock on the state folder itself (no
# lock file that a link could redirect); a warm start, which changes
# nothing, needs no turn. A run that waits for another's turn does so in
# the background too, and the lock it gets is this shell's. (Closing the
# folder's last descriptor gives it up.)
if ! prefix_ready; then
    exec 9<"$state"
    if ! flock -n 9; then
        env --default-signal=INT flock 9 8<&- &
        step=$!
        wait "$step"
        step=
    fi
    making=1
    make_and_set
    making=
    exec 9<&-
fi

# Each run holds the prefix's lock shared while its program runs; the one
# that then gets it alone is the last, and waits for the prefix's own
# processes to end. A run that starts meanwhile waits for that.
last_one_out() {
    # (Asking for it alone gives up the shared lock first.)
    if flock -n -x 8; then wineserver -w || true; fi
}
exec 8<"$prefix"
flock -s 8
running=1
wine "$@" 8<&- &
program=$!
code=0
wait "$program" || code=$?
program=
last_one_out
exit $code
