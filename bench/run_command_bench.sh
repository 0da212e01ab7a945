#!/usr/bin/env bash
# The run command against Wine's own start of Pelno, on a desktop with a
# window manager (run in a Wine session with openbox: wine-session.sh --wm):
# from the command to the dialog that the window manager lists, warm (built,
# the run command's prefix made), in interleaved pairs, both in that prefix
# with the same settings. Each start finds no Wine process of the prefix
# running, as a user's first start of the day does once the prefix exists.
# Prints one line per pair, "RUN_MS WINE_MS".
#
#   wine-session.sh --wm BUILD run_command_bench.sh PAIRS LOG
set -euo pipefail
usage="usage: bench/run_command_bench.sh PAIRS LOG
In a Wine session with a window manager: PAIRS interleaved warm starts of
scripts/run.sh and of wine Pelno.exe, in milliseconds; their output to LOG."
source "$(dirname "$0")/../scripts/lib.sh"
source "$(dirname "$0")/../scripts/wine-lib.sh"
options "" "$@"
set -- "${arguments[@]}"
[ $# -eq 2 ] || misuse "a number of pairs and a log file, please"
[[ $1 =~ ^[1-9][0-9]*$ ]] || misuse "the number of pairs is a whole number, not '$1'"
pairs=$1 bench_log=$(caller_path "$2")
window_manager_runs || die "no window manager runs on DISPLAY=${DISPLAY-}: run me in scripts/wine-session.sh --wm"
cd "$pelno_root"
: >"$bench_log"

# The run command's prefix is one of this benchmark's own, made by its
# first run; the clone's own is left alone.
# (A window manager runs: the prefix is the managed one.)
temp_folder state pelno-run-bench
source tests/checks.sh # listed_pelno_dialogs, marked_program_runs, wine_server_folders_go
end_prefix() { stop_prefix; wine_server_folders_go "$state"; }
on_exit end_prefix
wine_env "$state/managed"

exe=build/windows/bin/Pelno.exe
# Wine's own start: that prefix and those settings, nothing else.
wine_own() { wine "$exe"; }
run_command() { scripts/run.sh --state "$state"; }
pelno_runs() { marked_program_runs "WINEPREFIX=$WINEPREFIX" Pelno.exe; }
stop_prefix() { wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; }
listed_dialog() {
    local dialogs
    dialogs=$(listed_pelno_dialogs)
    dialog=${dialogs%%$'\n'*}
    [ -n "$dialog" ]
}

# Milliseconds from starting COMMAND to its dialog listed; then closes it
# through the window manager and ends the prefix's processes.
measure() {
    local start=${EPOCHREALTIME/./} end pid
    "$@" </dev/null >>"$bench_log" 2>&1 &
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

measure run_command >/dev/null # warm: built, prefix made and set for this desktop
measure wine_own >/dev/null
for _ in $(seq "$pairs"); do
    echo "$(measure run_command) $(measure wine_own)"
done
