#!/usr/bin/env bash
# One test run at a time in a build folder. The windows preset's tests share
# its Wine prefixes, displays and release folder, so a second run beside the
# first would break both. The lock is FOLDER/test-run.lock: scripts/test.sh
# holds it on fd 7 for its whole run (builds included) and hands that fd to
# ctest; a ctest of the preset started on its own takes it in its first
# test and gives it back in its last. A run that finds it taken says so on
# one line and waits.
#
#   test_lock.sh take FOLDER    wait for the lock, then hold it until the
#                               ctest that runs this ends, or until give
#   test_lock.sh give FOLDER
set -euo pipefail
action=$1
folder=$(cd "$2" && pwd -P)
lock=$folder/test-run.lock
holder=$folder/test-run.holder

# The process that holds the lock for a ctest run: it keeps fd 7 open, and
# ends when that ctest ends, however it ends.
holder_pid() {
    local pid
    pid=$(cat "$holder" 2>/dev/null) && [ -n "$pid" ] \
        && grep -q -a -F -x -z "PELNO_TEST_LOCK=$lock" "/proc/$pid/environ" 2>/dev/null \
        && echo "$pid"
}

# Whether process PID runs: a process that has ended may stay a zombie
# for a while until whoever adopted it reaps it.
runs() { local state; state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) && [ -n "$state" ] && [ "$state" != Z ]; }

case $action in
    take)
        # Inside scripts/test.sh, which holds it already.
        if [ "$(readlink "/proc/$$/fd/7" 2>/dev/null)" = "$lock" ] && flock -n 7; then
            echo "test_lock: held by the scripts/test.sh that runs this ctest"
            exit 0
        fi
        exec 7>"$lock"
        if ! flock -n 7; then
            message="test_lock: another test run in $folder is going; waiting for it to end"
            echo "$message"
            { echo "$message" >/dev/tty; } 2>/dev/null || true
            flock 7
        fi
        ctest=$PPID
        PELNO_TEST_LOCK=$lock bash -c '
            for fd in /proc/$$/fd/*; do
                fd=${fd##*/}
                [ "$fd" -gt 2 ] && [ "$fd" -ne 7 ] && eval "exec $fd>&-"
            done
            while kill -0 "$1" 2>/dev/null; do sleep 0.2; done' test-run-holder "$ctest" \
            </dev/null >/dev/null 2>&1 &
        echo $! >"$holder"
        echo "test_lock: taken for this ctest run (process $ctest)"
        ;;
    give)
        if pid=$(holder_pid); then
            kill "$pid" 2>/dev/null || true
            for _ in $(seq 100); do runs "$pid" || break; sleep 0.05; done
            rm -f "$holder"
            echo "test_lock: given back"
        fi
        ;;
    *) echo "usage: test_lock.sh take|give FOLDER" >&2; exit 2 ;;
esac
