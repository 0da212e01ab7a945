#!/usr/bin/env bash
# Installs what is missing, builds the presets and runs their tests. Each
# preset is built side by side with the others, and its tests start as soon
# as its own build has ended (the Windows tests also once the base Wine
# prefix is made, meanwhile); each preset's test output is shown as it
# ends. Every Windows test runs in a Wine session of its own, so two runs at
# once in one clone both pass.
#
# With test names, only the presets that have those tests are built, and
# only those tests run, in every preset that has them.
#
# Interrupted (Ctrl+C, SIGTERM, SIGHUP, to it alone or to its whole process
# group, as a closing terminal sends it), it returns only once every build
# and test that it started has ended and removed what it made: all of them
# carry a mark in their environment, which whatever they start inherits
# (exported, never on a command line, where every user could read it).
# The tests are sent SIGTERM (CTest itself would end at once and leave them
# running), and then waited for: only this user's processes, which no other
# user can hold up.
set -euo pipefail
usage="usage: scripts/test.sh [NAME...]
Installs what is missing, builds the native, sanitize and windows presets and
runs all their tests (docs/testing.md says how long that takes).
With NAMEs, builds what those tests need and runs only them, in every preset
that has them; the edit-and-test loop for one test is, for example:
  scripts/test.sh about_box_test
A NAME is a test's name as CTest lists it (session_test/signals), or the name
before the / of a test with several parts (session_test: all its parts). A
NAME that matches no test is refused, with the list of tests."
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/build.sh"
options "" "$@"
names=("${arguments[@]}")
for name in "${names[@]}"; do
    [[ $name =~ ^[A-Za-z0-9_][A-Za-z0-9_./-]*$ ]] || misuse "'${name//[[:cntrl:]]/?}' is no test name"
done
cd "$pelno_root"
started=$SECONDS

# (In this shell, so that a refusal names this command.)
usable_name
build_folder
scripts/install-deps.sh

all_presets=(native sanitize windows)
# This run's logs, in a folder of its own: another run at once in this
# clone has its own.
temp_folder logs pelno-test-run

# --- The jobs: each started with this run's mark, never by this shell's
# own job handling (scripts/lib/common.sh's way out would end them with no time to tidy).
# (Exported by each job's own shell, which then becomes the job: this shell
# and what it runs to look for marked processes have no mark.)
mark=PELNO_TEST_RUN=$$-$RANDOM$RANDOM
# The waits below are bash's own, not a sleep process each (bash-builtins).
enable -f /usr/lib/bash/sleep sleep 2>/dev/null || true
declare -A job_of=() # PID -> what it is: "build PRESET", "test PRESET", "wine", "tick"
start_job() { # WHAT COMMAND...
    local what=$1
    shift
    (export "${mark?}" && exec env --default-signal=INT "$@") &
    job_of[$!]=$what
}
ctest_pids() {
    local pid
    for pid in "${!job_of[@]}"; do [[ ${job_of[$pid]} != test\ * ]] || echo "$pid"; done
}
# The way out, whatever it is: CTest is stopped (SIGSTOP), so that it
# starts no more tests, and every other process of the run's is asked to
# end (SIGTERM), each test with what it runs at that moment, so that each
# test's own way out tidies up; they are waited for, and then CTest is
# ended. (Asked to end, CTest would end at once, leaving its tests running,
# and the next line that one wrote on its way out, to CTest's pipe, would
# kill it. What a test starts on its way out, with the signals ignored, is
# not asked to end: it is waited for.)
end_run() {
    local pid stopped=() pids
    for pid in "${!job_of[@]}"; do
        [[ ${job_of[$pid]} != test\ * ]] || { kill -STOP "$pid" 2>/dev/null; stopped+=("$pid"); }
    done
    others() { marked_pids "$mark" | grep -v -x -F -f <(printf '%s\n' none "${stopped[@]}") || true; }
    # Each one is asked once, also one that a look finds only later (one
    # that a test, not yet asked, started meanwhile).
    local -A asked=()
    ask_new() {
        local new=()
        for pid in $pids; do [ -n "${asked[$pid]-}" ] || { asked[$pid]=1; new+=("$pid"); }; done
        [ ${#new[@]} -eq 0 ] || kill -TERM "${new[@]}" 2>/dev/null
    }
    pids=$(others)
    if [ -n "$pids" ]; then
        ask_new
        echo "$me: waiting for the tests and builds that were running to end and tidy up" >&2
        # (Each test has a time limit of its own; this one is beyond them all.)
        local deadline=$((SECONDS + 600))
        while pids=$(others) && [ -n "$pids" ] && [ "$SECONDS" -lt "$deadline" ]; do
            ask_new
            sleep 0.1
        done
        if [ -n "$pids" ]; then
            echo "$me: still running after 10 minutes, so killed: $(echo "$pids" | tr '\n' ' ')" >&2
            # shellcheck disable=SC2086 # a list of process IDs
            kill -KILL $pids 2>/dev/null
        fi
    fi
    [ ${#stopped[@]} -eq 0 ] || kill -KILL "${stopped[@]}" 2>/dev/null
    return 0
}
on_exit end_run

# --- Which presets and tests: all, or those that the names match (each
# preset is configured first, to list its tests).
declare -A filter=()
presets=()
tests_of() { # PRESET: its tests, one a line
    ctest --preset "$1" -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: //p'
}
if [ ${#names[@]} -eq 0 ]; then
    presets=("${all_presets[@]}")
else
    status=0
    for preset in "${all_presets[@]}"; do
        start_job "build $preset" scripts/build.sh "$preset" build.ninja 2>"$logs/$preset.build.err"
    done
    while [ ${#job_of[@]} -gt 0 ]; do
        code=0
        wait -n -p pid || code=$?
        [ -n "${pid-}" ] || continue
        [ "$code" -eq 0 ] || { cat "$logs/${job_of[$pid]#build }.build.err" >&2; status=1; }
        unset "job_of[$pid]"
    done
    [ "$status" -eq 0 ] || exit 1
    declare -A matched=()
    list=
    for preset in "${all_presets[@]}"; do
        tests=$(tests_of "$preset")
        list+="  $preset: $(echo "$tests" | paste -s -d' ')"$'\n'
        chosen=
        for name in "${names[@]}"; do
            while IFS= read -r test; do
                [ "$test" = "$name" ] || [[ $test == "$name"/* ]] || continue
                matched[$name]=1
                # shellcheck disable=SC2001 # sed escapes every character that a regular expression gives a meaning
                chosen+="${chosen:+|}$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$test")"
            done <<<"$tests"
        done
        [ -z "$chosen" ] || { presets+=("$preset"); filter[$preset]="^($chosen)\$"; }
    done
    for name in "${names[@]}"; do
        [ -n "${matched[$name]-}" ] || misuse "no test is named '$name'; the tests are:"$'\n'"${list%$'\n'}"
    done
fi

# --- Each preset: its build, then its tests. Meanwhile the Windows tests'
# base Wine prefix is made (the first time), which needs no
# build; the tests find it ready.
# The Windows preset's build, base prefix and tests are the longest path
# (its soak the longest test): on a machine with few cores, the other
# presets' builds and tests give way to them.
declare -A niceness=([native]=10 [sanitize]=10)
echo "== building ${presets[*]}"
declare -A built=()
wine_ready=1
for preset in "${presets[@]}"; do
    start_job "build $preset" nice -n "${niceness[$preset]:-0}" scripts/build.sh "$preset" 2>"$logs/$preset.build.err"
    if [ "$preset" = windows ]; then
        wine_ready=
        mkdir -p build/windows
        start_job wine scripts/wine-base.sh build/windows >/dev/null 2>"$logs/wine-base.err"
    fi
done
start_tests() { # PRESET
    local preset=$1 count
    count=$(ctest --preset "$preset" -N ${filter[$preset]:+-R "${filter[$preset]}"} 2>/dev/null | sed -n 's/^Total Tests: //p')
    [ "$count" = 1 ] && count="1 test" || count="${count:-?} tests"
    echo "== $preset: built; running its $count"
    start_job "test $preset" nice -n "${niceness[$preset]:-0}" ctest --preset "$preset" -j "$(nproc)" ${filter[$preset]:+-R "${filter[$preset]}"} \
        </dev/null >"$logs/$preset.test.log" 2>&1
}
# The tests that a preset's CTest has started and not yet seen end.
running_tests() { # PRESET
    sed -n -e 's/^ *Start *[0-9]*: \(.*\)$/start \1/p' \
           -e 's/^ *[0-9]*\/[0-9]* Test *#[0-9]*: \([^ ]*\) .*/end \1/p' "$logs/$1.test.log" 2>/dev/null \
        | awk '$1 == "start" { run[$2] = NR } $1 == "end" { delete run[$2] } END { for (t in run) print run[t], t }' \
        | sort -n | cut -d' ' -f2
}
# Every 15 s of the run, the tests that have run for 10 s or more without
# ending: those that a look every 5 s saw running 10 s before.
declare -A running_since=()
look=0
report_running() {
    local preset test line= long since
    local -A now=()
    look=$((look + 1))
    for pid in $(ctest_pids); do
        preset=${job_of[$pid]#test }
        long=
        while IFS= read -r test; do
            [ -n "$test" ] || continue
            since=${running_since[$preset:$test]-$look}
            now[$preset:$test]=$since
            [ $((look - since)) -lt 2 ] || long+="${long:+, }$test"
        done < <(running_tests "$preset")
        [ -z "$long" ] || line+="${line:+; }$preset: $long"
    done
    running_since=()
    for test in "${!now[@]}"; do running_since[$test]=${now[$test]}; done
    [ $((look % 3)) -ne 0 ] || [ -z "$line" ] || echo "== at $((SECONDS - started)) s, running for 10 s or more: $line"
}
start_job tick sleep 5

status=0
failed=()
while [ ${#job_of[@]} -gt 0 ]; do
    code=0
    pid=
    wait -n -p pid || code=$?
    [ -n "$pid" ] || continue
    what=${job_of[$pid]}
    unset "job_of[$pid]"
    case $what in
        tick)
            report_running
            [ ${#job_of[@]} -eq 0 ] || start_job tick sleep 5 ;;
        wine)
            if [ "$code" -ne 0 ]; then cat "$logs/wine-base.err" >&2; status=1; failed+=("the base Wine prefix"); fi
            wine_ready=1
            [ -z "${built[windows]-}" ] || [ "$status" -ne 0 ] || start_tests windows ;;
        build\ *)
            preset=${what#build }
            # A build shows its output only when it fails; one that waited
            # for another build of its folder says so.
            cat "$logs/$preset.build.err" >&2
            if [ "$code" -ne 0 ]; then
                status=1
                failed+=("the $preset build")
            else
                built[$preset]=1
                [ "$preset" != windows ] || [ -n "$wine_ready" ] || continue
                start_tests "$preset"
            fi ;;
        test\ *)
            preset=${what#test }
            echo "== $preset: test"
            cat "$logs/$preset.test.log"
            [ "$code" -eq 0 ] || { status=1; failed+=("$preset tests"); } ;;
    esac
    # Only the ticking is left: nothing more to wait for.
    if [ "${#job_of[@]}" -eq 1 ] && [ "${job_of[*]}" = tick ]; then
        kill -KILL "${!job_of[@]}" 2>/dev/null
        wait 2>/dev/null || true
        job_of=()
    fi
done
if [ "$status" -eq 0 ]; then
    echo "== all passed, in $((SECONDS - started)) s"
else
    joined=$(printf '%s, ' "${failed[@]}")
    echo "== failed: ${joined%, }; after $((SECONDS - started)) s"
fi
exit "$status"
