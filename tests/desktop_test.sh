#!/usr/bin/env bash
# Pelno on a desktop with a window manager: openbox on the display of this
# test's Wine session, Pelno started through the run command's own script
# (scripts/wine-here.sh, its persistent prefix in a folder of the test's),
# typed at through the X server as a user types, alone and three at once.
# Then the same script on the display once openbox has gone. Every check
# prints ok or FAIL, and a failed one what it saw.
#
#   desktop_test.sh WINE_HERE_SH BUILD_FOLDER PELNO_EXE DRIVE_EXE EXIT_WITH_EXE
#   (in a Wine session: scripts/wine-session.sh BUILD_FOLDER ...)
set -uo pipefail
here_sh=$1 build=$2 pelno=$3 drive_exe=$4 exit_with=$5
source "$(dirname "$0")/checks.sh"
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no display: run me in a Wine session"; exit 1; }

work=$(mktemp -d /tmp/pelno-desktop.XXXXXX)
state=$work/here
wm_pid=
declare -A run_pid run_mark
cleanup() {
    local name
    for name in "${!run_pid[@]}"; do kill_group "${run_pid[$name]}"; done
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    if [ -d "$state/prefix" ]; then
        WINEPREFIX=$state/prefix wineserver -k 2>/dev/null
        WINEPREFIX=$state/prefix wineserver -w 2>/dev/null
    fi
    wine_server_folders_go "$work"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM


# --- Runs of the run command's script. Every process that a run makes carries its
# mark; its output goes to its log, shown when a check on it fails.
run_alive() { kill -0 "${run_pid[$1]}" 2>/dev/null; }
# Starts run NAME of PROGRAM ARGS... (default: Pelno) as a terminal's
# foreground job.
start_run() { # NAME [PROGRAM ARGS...]
    local name=$1
    shift
    run_mark[$name]="PELNO_DESKTOP_MARK=$$-$name-$RANDOM$RANDOM"
    as_foreground_job env "${run_mark[$name]}" "$here_sh" --state "$state" "$build" "${@:-$pelno}" \
        </dev/null >"$work/$name.log" 2>&1 &
    run_pid[$name]=$!
}
# Ends every run still going, as a FAIL: each part of the test starts from
# a desktop without Pelno.
no_run_left() {
    local name
    for name in "${!run_pid[@]}"; do
        run_alive "$name" || continue
        fail "run $name is still going; ending it"
        kill -INT -- "-${run_pid[$name]}"
        wait_for 20 gone "${run_pid[$name]}" || kill_group "${run_pid[$name]}"
    done
}
# Sets code to run NAME's exit code, or "running" if it has not ended within
# SECONDS. A run that has ended is forgotten: its process ID may soon name
# another process (the tests side by side start thousands).
end_code() { # NAME SECONDS
    exit_code_within "${run_pid[$1]}" "$2"
    [ "$code" = running ] || unset "run_pid[$1]"
}
# A check that run NAME ended with EXPECTED; on failure it shows the run's log.
check_ended() { # NAME EXPECTED WHAT
    if [ "$code" = "$2" ]; then pass "$3 (exit code $code)"; else fail "$3: exit code $code, not $2"; sed 's/^/      | /' "$work/$1.log"; fi
}
nothing_left() { # NAME...
    local name left=
    for name in "$@"; do left+=$(marked_processes "${run_mark[$name]}"); done
    [ -z "$left" ] || { echo "left running: $left"; return 1; }
}

# The driver runs beside the runs' programs, in their prefix.
drive() { WINEPREFIX=$state/prefix wine "$drive_exe" "$@" | tr -d '\r'; }

# (Given no window, xwininfo would wait for a click on one.)
map_state() { [ -n "$1" ] && xwininfo -id "$1" 2>/dev/null | awk '/Map State:/ {print $3}'; }
# Sets dialog to run NAME's main dialog: a listed dialog whose process
# (_NET_WM_PID) carries the run's mark. The main window's flash is never
# picked.
find_dialog() { # NAME
    local window pid
    dialog=
    for window in $(listed_pelno_dialogs); do
        pid=$(xprop -id "$window" -notype _NET_WM_PID 2>/dev/null | awk '{print $3}')
        grep -q -a -F -x -z "${run_mark[$1]}" "/proc/${pid:-0}/environ" 2>/dev/null || continue
        dialog=$window
        return 0
    done
    echo "no dialog of run $1 among the listed windows titled Pelno: $(listed_pelno_windows | tr '\n' ' ')"
    return 1
}

# A well-formed line for COUNT dice: faces, '+', '=' and the right sum.
line_ok() { # LINE COUNT
    local line=$1 count=$2
    if [ "$count" -eq 1 ]; then [[ $line =~ ^[1-6]$ ]]; return; fi
    [[ $line =~ ^[1-6](\+[1-6]){$((count - 1))}=[0-9]+$ ]] || return 1
    local faces=${line%=*} sum=${line#*=}
    [ $(($faces)) -eq "$sum" ]
}

# --- A desktop with openbox
started_openbox() { start_openbox "$work/openbox.log"; local code=$?; wm_pid=$openbox_pid; return $code; }
check "openbox runs on $DISPLAY" started_openbox

start_run first
# The first start may also make the prefix.
check "Pelno's dialog is listed" wait_for 90 find_dialog first
only_the_dialog_listed() {
    local all owner
    all=$(listed_pelno_windows)
    [ "$(wc -l <<<"$all")" -eq 1 ] || { echo "listed: $all"; return 1; }
    owner=$(owner_of "$dialog")
    [ "$(map_state "$owner")" = IsUnMapped ] || { echo "the owner $owner is $(map_state "$owner")"; return 1; }
}
check "the window manager lists exactly one window titled Pelno: the dialog, owned by the hidden main window, which is not listed" \
    wait_for 10 only_the_dialog_listed
pid=$(xprop -id "$dialog" -notype _NET_WM_PID 2>/dev/null | awk '{print $3}')
check "it belongs to Pelno (_NET_WM_PID $pid is Pelno.exe)" \
    eval '[ "$(cat "/proc/${pid:-0}/comm" 2>&1)" = Pelno.exe ]'
check "its WM_CLASS is pelno.exe" eval '[[ $(xprop -id "$dialog" WM_CLASS 2>&1) == *\"pelno.exe\"* ]]'
extents=$(xprop -id "$dialog" -notype _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
framed() { local top; top=$(cut -d, -f3 <<<"$extents" | tr -d ' '); [ "${top:-0}" -gt 0 ]; }
check "the window manager framed it, with a title bar (_NET_FRAME_EXTENTS $extents)" framed

xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
check "at start the focus is on Close" drive focus 8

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

wmctrl -i -c "$dialog"
end_code first 20
check_ended first 0 "closed through the window manager, the run ends"
check "no process of that run outlives it" nothing_left first

no_run_left
start_run alt_f4
check "a new run's dialog is listed" wait_for 30 find_dialog alt_f4
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
xdotool key --clearmodifiers alt+F4
end_code alt_f4 20
check_ended alt_f4 0 "Alt+F4 ends the run"

no_run_left
start_run ctrl_c
check "a new run's dialog is listed" wait_for 30 find_dialog ctrl_c
kill -INT -- "-${run_pid[ctrl_c]}"
end_code ctrl_c 20
check_ended ctrl_c 130 "Ctrl+C ends the run"
check "no process of that run outlives it" nothing_left ctrl_c

# --- Three runs side by side, as three players on one desktop start them:
# each returns when its own Pelno ends, and Ctrl+C ends only its own.
no_run_left
start_run a
start_run b
start_run c
dialog_a= dialog_c=
dialogs_listed() { find_dialog a && dialog_a=$dialog && find_dialog b && find_dialog c && dialog_c=$dialog; }
three_dialogs() {
    wait_for 60 dialogs_listed >"$work/listed.log" 2>&1 && return 0
    tail -n 1 "$work/listed.log"
    local name
    for name in a b c; do echo "run $name's output:"; sed 's/^/  /' "$work/$name.log"; done
    return 1
}
check "three runs at once: each has its own dialog listed" three_dialogs
wmctrl -i -c "$dialog_a"
end_code a 20
check_ended a 0 "a, closed through the window manager while b and c run, returns at once"
kill -INT -- "-${run_pid[b]}"
end_code b 20
check_ended b 130 "b, interrupted with Ctrl+C while c runs, returns"
check "c's Pelno still runs, its dialog listed" eval 'marked_program_runs "${run_mark[c]}" Pelno.exe && find_dialog c'
wmctrl -i -c "$dialog_c"
end_code c 20
check_ended c 0 "c, closed last, returns"
check "no process of the three runs is left" nothing_left a b c

no_run_left
start_run exit_code "$exit_with" 3
end_code exit_code 60
check_ended exit_code 3 "the run command's script returns the program's own exit code"

# --- The same display without a window manager
kill "$wm_pid"
wait "$wm_pid" 2>/dev/null
wm_pid=
check "openbox has gone" wait_for 10 eval '! window_manager_runs'
start_run bare
check "the dialog comes up, focus on Close" drive focus 8
window=$(xdotool search --onlyvisible --name '^Pelno$' 2>/dev/null | head -n 1)
check "without a window manager the dialog's window is unmanaged (override-redirect)" \
    eval '[[ $(xwininfo -id "${window:-0}" 2>&1) == *"Override Redirect State: yes"* ]]'
line=$(drive roll 5)
check "it rolls there too ($line)" line_ok "$line" 5
drive close
end_code bare 20
check_ended bare 0 "Close ends that run"
check "no process of that run outlives it" nothing_left bare
no_run_left

finish
