#!/usr/bin/env bash
# The one place that sets up Wine for this project: a private prefix and a
# private virtual X display (Xvfb), both kept in a state folder of the build.
#
#   wine.sh STATE start            create the prefix once, start Xvfb and wineserver
#   wine.sh STATE stop             end wineserver and Xvfb
#   wine.sh STATE run PROG ARGS    run a Windows program there (starts first if needed)
#   wine.sh STATE env              print the environment, for eval
#   wine.sh STATE here PROG ARGS   run it on the caller's own display (give it
#                                  a STATE of its own: a prefix's Wine desktop
#                                  stays on the display it started on)
#
# The user's own ~/.wine and display are never touched.
set -euo pipefail

state=$(mkdir -p "$1" && cd "$1" && pwd)
action=$2
shift 2

export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32

display_alive() {
    [ -s "$state/display" ] && [ -s "$state/xvfb.pid" ] \
        && kill -0 "$(cat "$state/xvfb.pid")" 2>/dev/null
}

make_prefix() {
    if [ ! -f "$WINEPREFIX/.pelno-ready" ]; then
        rm -rf "$WINEPREFIX"
        DISPLAY= wineboot -i >/dev/null 2>&1
        # Without a window manager Wine waits about 2 s whenever it hides a
        # managed window; unmanaged windows start and close at once.
        DISPLAY= wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
        wineserver -w
        # Marlett draws the caption buttons; without it they show as letters.
        cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
        touch "$WINEPREFIX/.pelno-ready"
    fi
}

start() {
    make_prefix
    if ! display_alive; then
        rm -f "$state/display"
        Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$state/display" \
            </dev/null >/dev/null 2>&1 9>&- &
        echo $! >"$state/xvfb.pid"
        for _ in $(seq 100); do [ -s "$state/display" ] && break; sleep 0.05; done
        [ -s "$state/display" ] || { echo "wine.sh: Xvfb did not start" >&2; exit 1; }
    fi
    # A persistent server, and Wine's own services started now with no
    # terminal or pipe of the caller's (ctest waits for those to close).
    if wineserver -p </dev/null >/dev/null 2>&1 9>&-; then
        DISPLAY=":$(cat "$state/display")" wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
    fi
}

stop() {
    wineserver -k 2>/dev/null || true
    if [ -s "$state/xvfb.pid" ]; then
        kill "$(cat "$state/xvfb.pid")" 2>/dev/null || true
    fi
    rm -f "$state/xvfb.pid" "$state/display"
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
        exec 9>&- wine "$@"
        ;;
    env)
        locked start
        printf 'export WINEPREFIX=%q WINEDEBUG=%q WINEDLLOVERRIDES=%q WINEARCH=%q DISPLAY=%q\n' \
            "$WINEPREFIX" "$WINEDEBUG" "$WINEDLLOVERRIDES" "$WINEARCH" ":$(cat "$state/display")"
        ;;
    *) echo "usage: wine.sh STATE start|stop|run PROG ARGS...|env|here PROG ARGS..." >&2; exit 2 ;;
esac
