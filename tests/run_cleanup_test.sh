#!/usr/bin/env bash
# The run command on a machine without a display, and the screenshot command
# interrupted with Ctrl+C: nothing that they start outlives them. Every
# process a command starts inherits a mark in its environment, so whatever
# still carries it once the command has returned is left over. Each
# command's output goes to a file (a pipe would keep the test waiting on
# whatever leftover holds it) and is shown when a check fails.
#
#   run_cleanup_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
source "$(dirname "$0")/checks.sh"

work=$(mktemp -d /tmp/pelno-cleanup.XXXXXX)
mark= pid= log=
trap 'rm -rf "$work"' EXIT

# Starts COMMAND... as a terminal's foreground job, marked, output to a
# log, with no display unless DISPLAY=... comes first.
start_marked() { # NAME [DISPLAY=...] COMMAND...
    mark="PELNO_RUN_MARK=$$-$1-$RANDOM$RANDOM"
    log=$work/$1.log
    as_foreground_job env -u DISPLAY "$mark" "${@:2}" </dev/null >"$log" 2>&1 &
    pid=$!
}
show_log() { sed 's/^/      | /' "$log"; }
ended() { gone "$pid"; }
# Sets code to the command's exit code once it has ended, within SECONDS;
# else Ctrl+C's it (then kills it) and sets code to "running".
wait_for_end() { # SECONDS
    exit_code_within "$pid" "$1"
    [ "$code" = running ] || return 0
    kill -INT -- "-$pid" 2>/dev/null
    wait_for 10 ended || kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
expect_nothing_left() { # WHAT
    local left
    left=$(marked_processes "$mark")
    if [ -z "$left" ]; then
        pass "$1: nothing it started is left running"
        return
    fi
    fail "$1 left running:"
    sed 's/^/      | /' <<<"$left"
    local p
    for p in $(marked_pids "$mark"); do kill -TERM "$p" 2>/dev/null; done
    wait_for 5 eval '[ -z "$(marked_pids "$mark")" ]'
    for p in $(marked_pids "$mark"); do kill -KILL "$p" 2>/dev/null; done
}

# --- run.sh where there is no display, and where DISPLAY names one that
# cannot be reached (a stale one, say): it says which, then takes the
# screenshot and names it.
unreachable=:1999
while [ -e "/tmp/.X11-unix/X${unreachable#:}" ]; do unreachable=":$((${unreachable#:} + 1))"; done
for case in "none||no display here (DISPLAY is not set)" \
            "stale|DISPLAY=$unreachable|cannot reach the display DISPLAY=$unreachable"; do
    IFS='|' read -r name display says <<<"$case"
    start_marked "run-$name" $display "$source_dir/scripts/run.sh"
    wait_for_end 300
    if [ "$code" = 0 ]; then pass "run.sh, display $name: ends with 0"; else fail "run.sh, display $name: ended with $code:"; show_log; fi
    if grep -q -x -F "$says: running Pelno on a virtual display instead" "$log"; then
        pass "it says so: $says"
    else
        fail "it does not say '$says':"; show_log
    fi
    shot=$(sed -n 's/^screenshot of the dialog: //p' "$log")
    if [ -n "$shot" ] && [ -s "$shot" ]; then pass "it saved the screenshot it names ($shot)"; else fail "no screenshot where it says: '$shot'"; show_log; fi
    expect_nothing_left "run.sh, display $name"
done

# --- Two screenshots.sh at once: both succeed (the second waits its turn).
start_marked shots-a "$source_dir/scripts/screenshots.sh" "$work/shots-a"
pid_a=$pid mark_a=$mark log_a=$log
start_marked shots-b "$source_dir/scripts/screenshots.sh" "$work/shots-b"
wait_for_end 300
code_b=$code
pid=$pid_a log=$log_a
wait_for_end 300
if [ "$code" = 0 ]; then pass "the first of two screenshots.sh at once ends with 0"; else fail "the first ended with $code:"; show_log; fi
log=$work/shots-b.log
if [ "$code_b" = 0 ]; then pass "the second ends with 0"; else fail "the second ended with $code_b:"; show_log; fi
check "both took their pictures" test -s "$work/shots-a/about-box.png" -a -s "$work/shots-b/about-box.png"
expect_nothing_left "the second screenshots.sh"
mark=$mark_a
expect_nothing_left "the first screenshots.sh"

# --- screenshots.sh interrupted as a terminal's Ctrl+C interrupts it: SIGINT
# to its whole process group, once the Pelno.exe process runs.
start_marked int "$source_dir/scripts/screenshots.sh" "$work/shots"
pelno_up() { marked_program_runs "$mark" Pelno.exe; }
wait_for 120 eval 'pelno_up || ended'
if pelno_up; then
    pass "screenshots.sh got as far as starting Pelno"
else
    fail "screenshots.sh never started Pelno ($(ended && echo "it ended" || echo "still running after 120 s")):"
    show_log
fi
ended || kill -INT -- "-$pid"
wait_for_end 30
case $code in
    130) pass "interrupted, it ends with 130" ;;
    running) fail "screenshots.sh still ran 30 s after Ctrl+C"; show_log ;;
    *) fail "interrupted, it ended with $code, not 130:"; show_log ;;
esac
expect_nothing_left "screenshots.sh after Ctrl+C"

finish
