#!/usr/bin/env bash
# The run command against Wine's own start of Pelno, on a desktop with a
# window manager (openbox on an Xvfb display of its own): from the command
# to the dialog that the window manager lists, warm (built, prefix made),
# in interleaved pairs. Each start finds no Wine process of the prefix
# running, as a user's first start of the day does once the prefix exists.
# Prints one line per pair, "RUN_MS WINE_MS".
#
#   run_command_bench.sh PAIRS LOG
set -euo pipefail
cd "$(dirname "$0")/.."
pairs=$1 log=$2
: >"$log"

desktop="scripts/wine.sh build/bench-desktop"
DISPLAY=$($desktop display)
export DISPLAY
openbox --sm-disable </dev/null >>"$log" 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; $desktop stop' EXIT
for _ in $(seq 100); do
    [[ $(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id"* ]] && break
    sleep 0.1
done

source tests/checks.sh # listed_pelno_dialogs, marked_program_runs
exe=build/windows/bin/Pelno.exe
# The run command's prefix and settings (scripts/run.sh's state).
prefix_vars=$(scripts/wine.sh build/windows/wine-here vars)
prefix_var=$(eval "$prefix_vars"; echo "WINEPREFIX=$WINEPREFIX")
# Wine's own start: that prefix and those settings, nothing else.
wine_own() { (eval "$prefix_vars"; exec wine "$exe"); }
stop_prefix() { (eval "$prefix_vars"; wineserver -k 2>/dev/null || true); }
pelno_runs() { marked_program_runs "$prefix_var" Pelno.exe; }
listed_dialog() {
    local dialogs
    dialogs=$(listed_pelno_dialogs)
    dialog=${dialogs%%$'\n'*}
    [ -n "$dialog" ]
}

# Milliseconds from starting COMMAND... to its dialog listed; then closes it
# through the window manager and ends the prefix's processes.
measure() {
    local start=${EPOCHREALTIME/./} end pid
    "$@" </dev/null >>"$log" 2>&1 &
    pid=$!
    for _ in $(seq 3000); do
        listed_dialog && break
        kill -0 "$pid" 2>/dev/null || { echo "bench: '$*' ended before its dialog was listed" >&2; return 1; }
    done
    end=${EPOCHREALTIME/./}
    listed_dialog || { echo "bench: no dialog listed for '$*'" >&2; kill "$pid"; return 1; }
    wmctrl -i -c "$dialog"
    for _ in $(seq 200); do pelno_runs || break; sleep 0.05; done
    stop_prefix
    wait "$pid" || true
    echo $(((end - start) / 1000))
}

pelno_runs && { echo "bench: a Pelno of the run command's prefix runs; close it first" >&2; exit 1; }
stop_prefix
measure scripts/run.sh >/dev/null # warm: configured, built, prefix made and set for this desktop
measure wine_own >/dev/null
for _ in $(seq "$pairs"); do
    echo "$(measure scripts/run.sh) $(measure wine_own)"
done
