#!/usr/bin/env bash
# tests/on_one_cpu.sh: the command and what it starts keep to one CPU, one
# that the caller may use; the command's arguments and exit code pass
# through untouched; where the CPU cannot be set, the command still runs,
# with one line that says so.
#
#   on_one_cpu_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
source "$(dirname "$0")/checks.sh"
run=$source_dir/tests/on_one_cpu.sh
temp_folder work pelno-one-cpu
mine=$(sed -n 's/^Cpus_allowed_list:\t//p' /proc/$$/status)
# Whether CPU is in a list such as 0-3,8.
in_list() { # CPU LIST
    local range
    for range in ${2//,/ }; do
        [ "$1" -ge "${range%-*}" ] && [ "$1" -le "${range#*-}" ] && return 0
    done
    return 1
}

# The command, and a process that it starts, each as it sees itself.
out=$(bash "$run" bash -c 'sed -n "s/^Cpus_allowed_list:\t//p" /proc/self/status
                          bash -c "sed -n \"s/^Cpus_allowed_list:\t//p\" /proc/self/status"' 2>&1)
first=$(sed -n 1p <<<"$out") second=$(sed -n 2p <<<"$out")
[[ $first =~ ^[0-9]+$ ]] && [ "$second" = "$first" ] && in_list "$first" "$mine" &&
    pass "the command and its child keep to CPU $first, one of this shell's $mine" ||
    fail "the command may use CPUs '$first', its child '$second' (this shell: $mine); output: $out"

bash "$run" bash -c 'exit 3'
code=$?
[ "$code" -eq 3 ] && pass "the command's exit code is passed on" || fail "exit code $code, not 3"

out=$(cd "$work" && bash "$run" printf '<%s>' 'a b' '$(touch MARK)' '' 2>&1)
[ "$out" = '<a b><$(touch MARK)><>' ] && [ ! -e "$work/MARK" ] &&
    pass "its arguments reach the command as given, and none is run" ||
    fail "the command got '$out'$([ -e "$work/MARK" ] && echo '; MARK was made')"

# Where taskset cannot set the CPU (a stand-in that fails), it runs anyway.
mkdir "$work/bin"
printf '#!/bin/sh\necho "taskset: failed to set pid affinity" >&2\nexit 1\n' >"$work/bin/taskset"
chmod +x "$work/bin/taskset"
PATH=$work/bin:$PATH bash "$run" bash -c 'echo ran; exit 4' >"$work/out" 2>"$work/err"
code=$?
[ "$code" -eq 4 ] && [ "$(cat "$work/out")" = ran ] && [ "$(grep -c '' "$work/err")" -eq 1 ] &&
    grep -q 'cannot keep to CPU' "$work/err" &&
    pass "without a CPU of its own the command runs, and one line says so: $(cat "$work/err")" ||
    { fail "with taskset failing: exit code $code, output '$(cat "$work/out")', errors:"; indented "$work/err"; }
finish
