#!/usr/bin/env bash
# The run command against Wine's own start of Pelno, on a desktop with a
# window manager (run in a Wine session with openbox: wine-session.sh --wm),
# warm (built, the run command's prefix made), in interleaved pairs, both in
# that prefix with the same settings. Each start finds no Wine process of
# the prefix running, as a user's first start of the day does once the
# prefix exists. Of each start it measures, in milliseconds:
#   START  from the command to the dialog that the window manager lists;
#   END    from the close sent through the window manager to the command's
#          return;
#   LEFT   the prefix's Wine processes still running when it returned
#          (scripts/lib/wine.sh's prefix_processes; a count, not a time).
# Prints one line per pair, "RUN_START RUN_END RUN_LEFT WINE_START WINE_END
# WINE_LEFT". Given another clone (an older commit's, say), its run command
# is measured too, in the same prefix and the same interleaving, as three
# more columns, the two run commands' order swapped from round to round.
#
#   wine-session.sh --wm BUILD run_command_bench.sh PAIRS LOG [OTHER_CLONE]
set -euo pipefail
usage="usage: bench/run_command_bench.sh PAIRS LOG [OTHER_CLONE]
In a Wine session with a window manager: PAIRS interleaved warm starts of
scripts/run.sh and of wine Pelno.exe, each as START END LEFT (start to
dialog and close to return in milliseconds, the prefix's Wine processes
left); their output to LOG. With OTHER_CLONE, its scripts/run.sh too."
source "$(dirname "$0")/../scripts/lib/common.sh"
source "$(dirname "$0")/../scripts/lib/wine.sh"
options "" "$@"
set -- "${arguments[@]}"
[ $# -eq 2 ] || [ $# -eq 3 ] || misuse "a number of pairs and a log file, please (and another clone, if you like)"
[[ $1 =~ ^[1-9][0-9]*$ ]] || misuse "the number of pairs is a whole number, not '$1'"
pairs=$1 bench_log=$(caller_path "$2") other_clone=
if [ $# -eq 3 ]; then
    other_clone=$(caller_path "$3")
    [ -x "$other_clone/scripts/run.sh" ] || die "$other_clone holds no scripts/run.sh"
fi
window_manager_runs || die "no window manager runs on DISPLAY=${DISPLAY-}: run me in scripts/wine-session.sh --wm"
cd "$pelno_root"
: >"$bench_log"

# The run command's prefix is one of this benchmark's own, made by its
# first run; the clone's own is left alone.
# (A window manager runs: the prefix is the managed one.)
temp_folder state pelno-run-bench
source tests/checks.sh # listed_pelno_dialogs, wine_server_folders_go
end_prefix() { stop_prefix; wine_server_folders_go "$state"; }
on_exit end_prefix
wine_env "$state/managed"
# (Wine's own start finds the prefix's server where the run command keeps
# it, in the state folder's tmp: one server for the prefix, ended between
# starts.)
mkdir -m 0700 "$state/tmp"
export TMPDIR=$state/tmp

exe=build/windows/bin/Pelno.exe
# Wine's own start: that prefix and those settings, nothing else.
wine_own() { wine "$exe"; }
run_command() { scripts/run.sh --state "$state"; }
other_command() { "$other_clone/scripts/run.sh" --state "$state"; }
stop_prefix() { wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; }
listed_dialog() {
    local dialogs
    dialogs=$(listed_pelno_dialogs)
    dialog=${dialogs%%$'\n'*}
    [ -n "$dialog" ]
}

# Whether SECONDS have passed since START (microseconds, as EPOCHREALTIME
# without its point gives them).
past() { (( ${EPOCHREALTIME/./} - $1 >= $2 * 1000000 )); } # START SECONDS

# "START END LEFT" of COMMAND: milliseconds from starting it to its dialog
# listed (polled back to back, for at most 60 s); then from the close sent
# through the window manager to its return (waited for, 30 s at most); and
# how many of the prefix's Wine processes were running then. Then it ends
# them.
measure() {
    local start=${EPOCHREALTIME/./} listed closed ended pid timer left
    "$@" </dev/null >>"$bench_log" 2>&1 &
    pid=$!
    until listed_dialog || past "$start" 60; do
        kill -0 "$pid" 2>/dev/null || { echo "bench: '$*' ended before its dialog was listed" >&2; return 1; }
    done
    listed=${EPOCHREALTIME/./}
    listed_dialog || { echo "bench: no dialog listed for '$*' within 60 s" >&2; kill "$pid"; return 1; }
    sleep 30 &
    timer=$!
    wmctrl -i -c "$dialog"
    closed=${EPOCHREALTIME/./}
    wait -n "$pid" "$timer" || true
    ended=${EPOCHREALTIME/./}
    if kill -0 "$pid" 2>/dev/null; then
        echo "bench: '$*' still ran 30 s after its window was closed" >&2
        kill "$pid"
        return 1
    fi
    left=$(prefix_processes | wc -l)
    kill "$timer" 2>/dev/null
    wait "$timer" 2>/dev/null || true
    stop_prefix
    echo "$(((listed - start) / 1000)) $(((ended - closed) / 1000)) $left"
}

measure run_command >/dev/null # warm: built, prefix made and set for this desktop
measure wine_own >/dev/null
if [ -z "$other_clone" ]; then
    for _ in $(seq "$pairs"); do
        echo "$(measure run_command) $(measure wine_own)"
    done
    exit 0
fi
measure other_command >/dev/null
for round in $(seq "$pairs"); do
    if ((round % 2)); then
        run=$(measure run_command) wine=$(measure wine_own) older=$(measure other_command)
    else
        older=$(measure other_command) wine=$(measure wine_own) run=$(measure run_command)
    fi
    echo "$run $wine $older"
done
