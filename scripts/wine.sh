#!/usr/bin/env bash
# The one place that sets up Wine for this project: a private prefix and a
# private virtual X display (Xvfb), both kept in a state folder of the build.
#
#   wine.sh STATE start            create the prefix once, start Xvfb and wineserver
#   wine.sh STATE stop             end wineserver and Xvfb
#   wine.sh STATE run PROG ARGS    run a Windows program there (starts first if needed)
#   wine.sh STATE env              print the environment, for eval
#   wine.sh STATE vars             print only the prefix's variables (starts
#                                  nothing; DISPLAY is the caller's)
#   wine.sh STATE display          start only the Xvfb display and print its name
#                                  (for a test that brings a window manager)
#   wine.sh STATE here PROG ARGS   run it on the caller's own display (give it
#                                  a STATE of its own: a prefix's Wine desktop
#                                  stays on the display it started on); its
#                                  windows are managed when a window manager
#                                  runs there; returns the program's exit code
#                                  when it ends (the last of several runs at
#                                  once also waits for the prefix to wind
#                                  down); Ctrl+C ends only this run's program
#   wine.sh STATE beside PROG ARGS run another program there, beside one that
#                                  here started (a driver), and return at once
#   wine.sh STATE once PROG ARGS   start, run the program, stop: for a test
#                                  that needs a display and prefix of its own
#
# With PELNO_WINE_BASE naming another state folder whose prefix is made, a
# new prefix is a copy of that one (its system files linked, not copied:
# Wine never writes them), which takes a moment instead of a wineboot.
#
# The user's own ~/.wine is never touched.
set -euo pipefail
# A test run's lock (scripts/test.sh's fd 7) is never passed on to Wine or
# Xvfb, which may outlive the run.
exec 7>&-

state=$(mkdir -p "$1" && cd "$1" && pwd)
action=$2
shift 2

export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32

# The Xvfb that xvfb.pid names, if it is still the one started for this
# state: a PID file outlives its process (SIGKILL, a reboot, a timeout) and
# its number may since name another process. Ours carries the state's
# folder in its environment.
our_xvfb() {
    local pid
    pid=$(cat "$state/xvfb.pid" 2>/dev/null) && [ -n "$pid" ] || return 1
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] \
        && grep -q -a -F -x -z "PELNO_XVFB_STATE=$state" "/proc/$pid/environ" 2>/dev/null \
        && echo "$pid"
}

# Whether process PID runs: a process that has ended may stay a zombie
# for a while until whoever adopted it reaps it.
runs() { local state; state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) && [ -n "$state" ] && [ "$state" != Z ]; }

display_alive() {
    [ -s "$state/display" ] && our_xvfb >/dev/null
}

# A copy of the base prefix: its registry and settings copied, the rest
# (drive_c, 600 MB, mostly system DLLs) as hard links.
clone_prefix() {
    local base=$PELNO_WINE_BASE/prefix
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    cp -a "$base/dosdevices" "$base"/*.reg "$base/.update-timestamp" "$base/.pelno-managed" "$WINEPREFIX/"
    cp -a -l "$base/drive_c" "$WINEPREFIX/"
    touch "$WINEPREFIX/.pelno-ready"
}

make_prefix() {
    if [ ! -f "$WINEPREFIX/.pelno-ready" ] && [ -n "${PELNO_WINE_BASE:-}" ] \
        && [ -f "$PELNO_WINE_BASE/prefix/.pelno-ready" ]; then
        clone_prefix
    fi
    if [ ! -f "$WINEPREFIX/.pelno-ready" ]; then
        echo "wine.sh: making the Wine prefix $WINEPREFIX (once; about 10 s)" >&2
        rm -rf "$WINEPREFIX"
        DISPLAY= wineboot -i >"$state/wineboot.log" 2>&1 9>&- \
            || { echo "wine.sh: wineboot failed:" >&2; cat "$state/wineboot.log" >&2; exit 1; }
        # Without a window manager Wine waits about 2 s whenever it hides a
        # managed window; unmanaged windows start and close at once.
        DISPLAY= wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1 9>&-
        echo N >"$WINEPREFIX/.pelno-managed"
        wineserver -w
        # Marlett draws the caption buttons; without it they show as letters.
        cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
        touch "$WINEPREFIX/.pelno-ready"
    fi
}

# Whether a window manager runs on $DISPLAY: the root window names a check
# window that exists and names itself.
window_manager_runs() {
    local id
    id=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p')
    [ -n "$id" ] && xprop -id "$id" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id # $id\$"
}

# Managed windows for a desktop with a window manager (framed, listed,
# closed through it); unmanaged ones where none runs. Wine reads the
# setting at each process start; the prefix outlives a change of desktop,
# so this is chosen for each run.
choose_managed() {
    local managed=N
    window_manager_runs && managed=Y
    if [ "$(cat "$WINEPREFIX/.pelno-managed" 2>/dev/null)" != "$managed" ]; then
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d "$managed" /f </dev/null >/dev/null 2>&1 9>&-
        echo "$managed" >"$WINEPREFIX/.pelno-managed"
    fi
}

start_display() {
    if ! display_alive; then
        rm -f "$state/display"
        PELNO_XVFB_STATE=$state Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" \
            </dev/null >/dev/null 2>&1 9>&- &
        echo $! >"$state/xvfb.pid"
        for _ in $(seq 400); do [ -s "$state/display" ] && break; sleep 0.05; done
        [ -s "$state/display" ] || { echo "wine.sh: Xvfb did not start" >&2; exit 1; }
    fi
}

start() {
    make_prefix
    start_display
    # A persistent server, and Wine's own services started now with no
    # terminal or pipe of the caller's (ctest waits for those to close).
    if wineserver -p </dev/null >/dev/null 2>&1 9>&-; then
        DISPLAY=":$(cat "$state/display")" wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
}

# Ends the prefix's processes and the display, and returns once they ended.
stop() {
    wineserver -k 2>/dev/null || true
    local pid
    if pid=$(our_xvfb); then
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 100); do runs "$pid" || break; sleep 0.05; done
    fi
    rm -f "$state/xvfb.pid" "$state/display"
}

print_vars() {
    printf 'export WINEPREFIX=%q WINEDEBUG=%q WINEDLLOVERRIDES=%q WINEARCH=%q\n' \
        "$WINEPREFIX" "$WINEDEBUG" "$WINEDLLOVERRIDES" "$WINEARCH"
}

locked() {
    exec 9>"$state/lock"
    flock 9
    "$@"
    flock -u 9
}

case "$action" in
    start) locked start ;;
    stop) locked stop ;;
    run)
        locked start
        export DISPLAY=":$(cat "$state/display")"
        exec 9>&- wine "$@"
        ;;
    here)
        locked make_prefix
        locked choose_managed
        # Several runs may share the prefix: each waits for, and on Ctrl+C
        # ends, only its own program. Each holds the runs lock shared while
        # its program runs; the one that then gets it alone is the last,
        # and waits for the prefix's own processes (wineserver, services)
        # to end, so that nothing is left once every run has ended. A run
        # that starts meanwhile waits for that.
        exec 8>"$state/runs.lock"
        flock -s 8
        # A Wine program takes no notice of SIGINT, but ends on SIGTERM. It
        # runs in the background because bash runs a trap only once the
        # foreground command has ended, but interrupts a wait at once.
        program=
        # (It may have ended just before: nothing here may stop the script.)
        end_program() {
            [ -n "$program" ] || return 0
            kill -TERM "$program" 2>/dev/null || return 0
            for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || return 0; sleep 0.05; done
            kill -KILL "$program" 2>/dev/null || true
        }
        last_one_out() {
            flock -u 8
            if flock -n -x 8; then wineserver -w || true; fi
        }
        trap 'end_program; last_one_out; exit 130' INT TERM
        wine "$@" 8>&- 9>&- &
        program=$!
        code=0
        wait "$program" || code=$?
        program=
        last_one_out
        exit $code
        ;;
    display)
        locked start_display
        echo ":$(cat "$state/display")"
        ;;
    beside)
        exec 9>&- wine "$@"
        ;;
    once)
        locked start
        export DISPLAY=":$(cat "$state/display")"
        trap 'locked stop; exit 130' INT TERM
        code=0
        wine "$@" 9>&- || code=$?
        locked stop
        exit $code
        ;;
    vars)
        print_vars
        ;;
    env)
        locked start
        print_vars
        printf 'export DISPLAY=%q\n' ":$(cat "$state/display")"
        ;;
    *) echo "usage: wine.sh STATE start|stop|run PROG ARGS...|once PROG ARGS...|env|vars|display|here PROG ARGS...|beside PROG ARGS..." >&2; exit 2 ;;
esac
