#!/usr/bin/env bash
# Pelno on a desktop with a window manager: openbox on the display of this
# test's Wine session, Pelno started through the run command's own script
# (scripts/wine-here.sh, its persistent prefix in a folder of the test's),
# typed at through the X server as a user types, alone and three at once;
# the last run out leaves nothing of the prefix running, and its registry
# saved.
# Then the same script on the display once openbox has gone. Every check
# prints ok or FAIL, and a failed one what it saw.
#
#   desktop_test.sh WINE_HERE_SH BUILD_FOLDER PELNO_EXE DRIVE_EXE EXIT_WITH_EXE
#   (in a Wine session: scripts/wine-session.sh BUILD_FOLDER ...)
set -uo pipefail
here_sh=$1 build=$2 pelno=$3 drive_exe=$4 exit_with=$5
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/../scripts/lib/wine.sh" # window_manager_runs, start_openbox
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no display: run me in a Wine session"; exit 1; }

temp_folder work pelno-desktop /tmp
logs=$work state=$work/here
wm_pid=
declare -A run_pid run_mark
cleanup() {
    local name prefix
    for name in "${!run_pid[@]}"; do kill_group "${run_pid[$name]}"; done
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    for prefix in "$state/managed" "$state/unmanaged"; do
        [ -d "$prefix" ] || continue
        TMPDIR=$state/tmp WINEPREFIX=$prefix wineserver -k 2>/dev/null
        TMPDIR=$state/tmp WINEPREFIX=$prefix wineserver -w 2>/dev/null
    done
    wine_server_folders_go "$work"
}
on_exit cleanup

# --- Runs of the run command's script, each a marked job: its output goes
# to its log, shown when a check on it fails.
run_alive() { kill -0 "${run_pid[$1]}" 2>/dev/null; }
# Starts run NAME of PROGRAM ARGS... (default: Pelno).
start_run() { # NAME [PROGRAM ARGS...]
    local name=$1
    shift
    start_marked "$name" "$here_sh" --state "$state" "$build" "${@:-$pelno}"
    run_pid[$name]=$pid run_mark[$name]=$mark
}
# Ends every run still going, as a FAIL: each part of the test starts from
# a desktop without Pelno.
no_run_left() {
    local name
    for name in "${!run_pid[@]}"; do
        run_alive "$name" || continue
        fail "run $name is still going; ending it"
        kill -INT -- "-${run_pid[$name]}"
        wait_for "$patience" gone "${run_pid[$name]}" || kill_group "${run_pid[$name]}"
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
    if [ "$code" = "$2" ]; then pass "$3 (exit code $code)"; else fail "$3: exit code $code, not $2"; indented "$work/$1.log"; fi
}
# That nothing of run NAME is left running.
run_left_nothing() { # NAME
    mark=${run_mark[$1]}
    nothing_left "run $1"
}

# The driver runs beside the runs' programs, in their prefix: the managed
# one while a window manager runs, with its Wine server's folder in the
# state folder's tmp, as the runs have it.
prefix=$state/managed
drive() { TMPDIR=$state/tmp WINEPREFIX=$prefix wine "$drive_exe" "$@" | tr -d '\r'; }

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
    [ "$((faces))" -eq "$sum" ]
}

# --- A desktop with openbox
started_openbox() { start_openbox "$work/openbox.log"; local code=$?; wm_pid=$openbox_pid; return $code; }
check "openbox runs on $DISPLAY" started_openbox

start_run first
# The first start also makes the prefix, and says when it is ready.
check "Pelno's dialog is listed" wait_for "$patience" find_dialog first
check "the first run said when its prefix was ready" \
    eval 'grep -q -x -F "wine-here.sh: the Wine prefix $state/managed is ready" "$work/first.log" || { indented "$work/first.log"; false; }'
only_the_dialog_listed() {
    local all owner
    all=$(listed_pelno_windows)
    [ "$(wc -l <<<"$all")" -eq 1 ] || { echo "listed: $all"; return 1; }
    owner=$(owner_of "$dialog")
    [ "$(map_state "$owner")" = IsUnMapped ] || { echo "the owner $owner is $(map_state "$owner")"; return 1; }
}
check "the window manager lists exactly one window titled Pelno: the dialog, owned by the hidden main window, which is not listed" \
    wait_for "$patience" only_the_dialog_listed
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
end_code first "$patience"
check_ended first 0 "closed through the window manager, the run ends"
run_left_nothing first

no_run_left
start_run alt_f4
check "a new run's dialog is listed" wait_for "$patience" find_dialog alt_f4
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1
xdotool key --clearmodifiers alt+F4
end_code alt_f4 "$patience"
check_ended alt_f4 0 "Alt+F4 ends the run"

# The last run out ends the prefix's Wine processes at once, however it
# ends: here a Pelno started by hand in the prefix, which no run waits for,
# holds them. (A run that waited for them instead would never end.)
for way in "close|0|closed through the window manager" "ctrl_c|130|ended with Ctrl+C"; do
    IFS='|' read -r name expected how <<<"$way"
    no_run_left
    start_marked "by_hand_$name" env TMPDIR="$state/tmp" WINEPREFIX="$prefix" wine "$pelno"
    by_hand_pid=$pid by_hand_mark=$mark
    check "a Pelno started by hand runs in the prefix" wait_for "$patience" marked_program_runs "$by_hand_mark" Pelno.exe
    start_run "$name"
    check "a new run's dialog is listed" wait_for "$patience" find_dialog "$name"
    if [ "$name" = close ]; then wmctrl -i -c "$dialog"; else kill -INT -- "-${run_pid[$name]}"; fi
    end_code "$name" "$patience"
    check_ended "$name" "$expected" "the run, $how while the Pelno started by hand runs, returns"
    run_left_nothing "$name"
    exit_code_within "$by_hand_pid" 10
    check "and the prefix's Wine processes have ended: the Pelno started by hand too ($code)" eval '[ "$code" != running ]'
    mark=$by_hand_mark
    nothing_left "the Pelno started by hand"
done

# --- Three runs side by side, as three players on one desktop start them:
# each returns when its own Pelno ends, and Ctrl+C ends only its own.
no_run_left
start_run a
start_run b
start_run c
dialog_a= dialog_c=
dialogs_listed() { find_dialog a && dialog_a=$dialog && find_dialog b && find_dialog c && dialog_c=$dialog; }
three_dialogs() {
    wait_for "$patience" dialogs_listed >"$work/listed.log" 2>&1 && return 0
    tail -n 1 "$work/listed.log"
    local name
    for name in a b c; do echo "run $name's output:"; indented "$work/$name.log"; done
    return 1
}
check "three runs at once: each has its own dialog listed" three_dialogs
wmctrl -i -c "$dialog_a"
end_code a "$patience"
check_ended a 0 "a, closed through the window manager while b and c run, returns at once"
kill -INT -- "-${run_pid[b]}"
end_code b "$patience"
check_ended b 130 "b, interrupted with Ctrl+C while c runs, returns"
check "c's Pelno still runs, its dialog listed" eval 'marked_program_runs "${run_mark[c]}" Pelno.exe && find_dialog c'
wmctrl -i -c "$dialog_c"
end_code c "$patience"
check_ended c 0 "c, closed last, returns"
for name in a b c; do run_left_nothing "$name"; done

no_run_left
start_run exit_code "$exit_with" 3
end_code exit_code "$patience"
check_ended exit_code 3 "the run command's script returns the program's own exit code"

# The last run out ends Wine's server, which keeps the registry: what a
# program wrote there is saved once the run has returned.
value=written-$RANDOM$RANDOM
start_run registry reg add 'HKCU\Software\PelnoDesktopTest' /v Check /d "$value" /f
end_code registry "$patience"
check_ended registry 0 "a run of reg add ends"
saved_in_registry() {
    grep -q -F "\"Check\"=\"$value\"" "$prefix/user.reg" && return 0
    echo "user.reg of $prefix has no Check=$value; its key there:"
    grep -F -A 3 PelnoDesktopTest "$prefix/user.reg"
    return 1
}
check "the value it wrote is in the prefix's user.reg once it has returned" saved_in_registry

# --- The same display without a window manager
kill "$wm_pid"
wait "$wm_pid" 2>/dev/null
wm_pid=
check "openbox has gone" wait_for "$patience" eval '! window_manager_runs'
prefix=$state/unmanaged
start_run bare
# (The driver runs in the run's prefix once the run has made it.)
check "Pelno runs again" wait_for "$patience" marked_program_runs "${run_mark[bare]}" Pelno.exe
check "the dialog comes up, focus on Close" drive focus 8
window=$(xdotool search --onlyvisible --name '^Pelno$' 2>/dev/null | head -n 1)
check "without a window manager the dialog's window is unmanaged (override-redirect)" \
    eval '[[ $(xwininfo -id "${window:-0}" 2>&1) == *"Override Redirect State: yes"* ]]'
line=$(drive roll 5)
check "it rolls there too ($line)" line_ok "$line" 5
drive close
end_code bare "$patience"
check_ended bare 0 "Close ends that run"
run_left_nothing bare
no_run_left

finish
