#!/usr/bin/env bash
# Pelno on a desktop with a window manager: openbox on an Xvfb display of
# this test's own, Pelno started through the path that scripts/run.sh takes
# on a user's display (wine.sh STATE here), typed at through the X server
# as a user types. Then the same path on the display without a window
# manager. Every check prints ok or FAIL.
#
#   desktop_test.sh WINE_SH STATE PELNO_EXE DRIVE_EXE
set -uo pipefail
wine_sh=$1 state=$2 pelno=$3 drive_exe=$4
source "$(dirname "$0")/checks.sh"

wm_pid= here_pid=
cleanup() {
    [ -n "$here_pid" ] && kill "$here_pid" 2>/dev/null
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    "$wine_sh" "$state" stop
}
trap cleanup EXIT
DISPLAY=$("$wine_sh" "$state" display) || exit 1
export DISPLAY

wm_check() { xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Every process that one start of the here path makes carries its mark.
mark=
marked() { marked_processes "PELNO_DESKTOP_MARK=$mark"; }
start_pelno() {
    mark="$$-$RANDOM$RANDOM"
    as_foreground_job env PELNO_DESKTOP_MARK=$mark "$wine_sh" "$state" here "$pelno" </dev/null >/dev/null 2>&1 &
    here_pid=$!
}
# Sets code to the exit code of the here path, or "running" if it has not
# ended in time.
wait_for_exit() {
    code=running
    wait_for 20 eval '! kill -0 "$here_pid" 2>/dev/null' || return
    code=0
    wait "$here_pid" || code=$?
    here_pid=
}
drive() { "$wine_sh" "$state" beside "$drive_exe" "$@" 2>/dev/null | tr -d '\r'; }

# The managed windows titled "Pelno" that the window manager lists.
listed() { wmctrl -l 2>/dev/null | awk '{ t = $0; sub(/^[^ ]+ +[^ ]+ +[^ ]+ /, "", t); if (t == "Pelno") print $1 }'; }
listed_once() { [ "$(listed | wc -l)" -eq 1 ]; }

# A well-formed line for COUNT dice: faces, '+', '=' and the right sum.
line_ok() { # LINE COUNT
    local line=$1 count=$2
    if [ "$count" -eq 1 ]; then [[ $line =~ ^[1-6]$ ]]; return; fi
    [[ $line =~ ^[1-6](\+[1-6]){$((count - 1))}=[0-9]+$ ]] || return 1
    local faces=${line%=*} sum=${line#*=}
    [ $(($faces)) -eq "$sum" ]
}

# --- A desktop with openbox
openbox --sm-disable </dev/null >/dev/null 2>&1 &
wm_pid=$!
check "openbox runs on $DISPLAY" wait_for 10 wm_check

start_pelno
# Once the dialog is up (the first start also makes the prefix), the main
# window has flashed and is hidden again. The dialog is the window that the
# main window owns: X calls that transient for its owner.
wait_for 60 eval 'xdotool search --name "^Pelno\$" >/dev/null 2>&1'
drive focus >/dev/null
owner_of() { xprop -id "$1" -notype WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # //p'; }
map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ {print $3}'; }
only_the_dialog_listed() {
    listed_once || return 1
    local owner
    owner=$(owner_of "$(listed)")
    [ -n "$owner" ] && xprop -id "$owner" WM_NAME 2>/dev/null | grep -q '"Pelno"' \
        && [ "$(map_state "$owner")" = IsUnMapped ]
}
check "the window manager lists exactly one window titled Pelno: the dialog, owned by the hidden main window, which is not listed" \
    wait_for 10 only_the_dialog_listed
window=$(listed | head -n 1)
pid=$(xprop -id "$window" -notype _NET_WM_PID 2>/dev/null | awk '{print $3}')
check "it belongs to Pelno (_NET_WM_PID $pid runs Pelno.exe)" \
    grep -q -a Pelno.exe "/proc/${pid:-0}/cmdline"
check "its WM_CLASS is pelno.exe" eval 'xprop -id "$window" WM_CLASS | grep -q "\"pelno.exe\""'
extents=$(xprop -id "$window" -notype _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
framed() { local top; top=$(cut -d, -f3 <<<"$extents" | tr -d ' '); [ "${top:-0}" -gt 0 ]; }
check "the window manager framed it, with a title bar (_NET_FRAME_EXTENTS $extents)" framed

xdotool windowactivate --sync "$window" >/dev/null 2>&1
check "at start the focus is on Close" eval 'drive focus 8 >/dev/null'

# Real keystrokes through the X server.
press_expect() { # KEY CONTROL_ID
    xdotool key --clearmodifiers "$1"
    local focus
    focus=$(drive focus "$2")
    [ "$focus" = "$2" ] || { echo "  $1 moved the focus to $focus, not $2"; return 1; }
}
tab_order() {
    local id
    for id in 1001 1002 1003 1004 1005 8 1001; do press_expect Tab $id || return 1; done
    for id in 8 1005 1004 1003 1002 1001; do press_expect shift+Tab $id || return 1; done
}
check "Tab goes 1D6, 2D6 ... 5D6, Close, 1D6; Shift+Tab goes back" tab_order

key_rolls() {
    local count key line
    for count in 1 2 3 4 5; do
        for key in space Return; do
            drive clear
            xdotool key --clearmodifiers "$key"
            line=$(drive text)
            line_ok "$line" "$count" || { echo "  $key on ${count}D6 showed '$line'"; return 1; }
        done
        press_expect Tab $((count < 5 ? 1001 + count : 8)) || return 1
    done
}
check "Space and Enter on each focused roll button roll its dice" key_rolls

line=$(drive roll 5)
check "a 5D6 click shows a well-formed line ($line)" line_ok "$line" 5

wmctrl -c Pelno
wait_for_exit
check "closed through the window manager, the run ends with 0 (got $code)" test "$code" = 0
check "no process of that run outlives it" test -z "$(marked)"

start_pelno
wait_for 30 listed_once
xdotool windowactivate --sync "$(listed | head -n 1)" >/dev/null 2>&1
xdotool key --clearmodifiers alt+F4
wait_for_exit
check "Alt+F4 ends the run with 0 (got $code)" test "$code" = 0

start_pelno
wait_for 30 listed_once
kill -INT -- "-$here_pid"
wait_for_exit
check "Ctrl+C ends the run (exit code $code)" test "$code" != running -a "$code" != 0
check "no process of that run outlives it" test -z "$(marked)"

# --- The same display without a window manager
kill "$wm_pid"
wait "$wm_pid" 2>/dev/null
wm_pid=
check "openbox has gone" wait_for 10 eval '! wm_check'
start_pelno
drive focus 8 >/dev/null # waits for the dialog
window=$(xdotool search --onlyvisible --name '^Pelno$' 2>/dev/null | head -n 1)
check "without a window manager the dialog's window is unmanaged (override-redirect)" \
    eval 'xwininfo -id "${window:-0}" 2>/dev/null | grep -q "Override Redirect State: yes"'
line=$(drive roll 5)
check "it rolls there too ($line)" line_ok "$line" 5
drive close
wait_for_exit
check "Close ends that run with 0 (got $code)" test "$code" = 0
check "no process of that run outlives it" test -z "$(marked)"

finish
