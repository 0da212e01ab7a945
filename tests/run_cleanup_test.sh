#!/usr/bin/env bash
# The run command on a machine without a display, and the screenshot command
# interrupted with Ctrl+C: nothing that they start outlives them. Every
# process a command starts inherits a mark in its environment, so whatever
# still carries it once the command has returned is left over.
#
#   run_cleanup_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
source "$(dirname "$0")/checks.sh"

mark=
marked() { marked_processes "PELNO_RUN_MARK=$mark"; }
expect_nothing_left() { # WHAT
    local left
    left=$(marked)
    if [ -z "$left" ]; then
        pass "$1: nothing it started is left running"
    else
        fail "$1 left running:"$'\n'"$left"
        while read -r p _; do kill -9 "$p" 2>/dev/null; done <<<"$left"
    fi
}

# --- run.sh where there is no display: it takes the screenshot path.
mark="$$-run-$RANDOM"
out=$(as_foreground_job env -u DISPLAY PELNO_RUN_MARK=$mark "$source_dir/scripts/run.sh" </dev/null 2>&1)
code=$?
[ $code -eq 0 ] && pass "run.sh without a display ends with 0" || fail "run.sh ended with $code: $out"
shot=$(sed -n 's/^screenshot of the dialog: //p' <<<"$out")
[ -n "$shot" ] && [ -s "$shot" ] && pass "it saved the screenshot it names ($shot)" \
    || fail "no screenshot where it says: '$shot'"
expect_nothing_left "run.sh without a display"

# --- screenshots.sh interrupted as a terminal's Ctrl+C interrupts it: SIGINT
# to its whole process group, once Pelno is up.
mark="$$-int-$RANDOM"
shots=$(mktemp -d /tmp/pelno-shots.XXXXXX)
as_foreground_job env -u DISPLAY PELNO_RUN_MARK=$mark "$source_dir/scripts/screenshots.sh" "$shots" </dev/null >/dev/null 2>&1 &
command_pid=$!
pelno_up() { marked | grep -q 'Pelno\.exe'; }
for _ in $(seq 600); do pelno_up && break; sleep 0.1; done
if pelno_up; then
    pass "screenshots.sh got as far as starting Pelno"
    kill -INT -- "-$command_pid"
    for _ in $(seq 300); do kill -0 "$command_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$command_pid" 2>/dev/null; then
        fail "screenshots.sh still runs 30 s after Ctrl+C"
    else
        wait "$command_pid"
        code=$?
        [ $code -ne 0 ] && pass "interrupted, it ends with $code" || fail "interrupted, it claims success"
    fi
else
    fail "screenshots.sh never started Pelno"
fi
expect_nothing_left "screenshots.sh after Ctrl+C"
rm -rf "$shots"

finish
