#!/usr/bin/env bash
# The CPU time of a whole command: every process that it starts, daemons
# that outlive their parent included (wineserver, Xvfb), which `time` does
# not count. The command runs in a cpuacct cgroup of its own, which needs
# root and the cgroup v1 controller cpuacct; the cgroup goes afterwards.
set -euo pipefail
usage="usage: bench/cpu_seconds.sh COMMAND [ARG...]
Runs COMMAND (as root, in a cpuacct cgroup of its own) and prints on stderr
its CPU-s and wall-clock seconds, every process it started counted, as
  cpu_seconds: 151.3 CPU-s in 41.2 s (exit 0)
then ends with COMMAND's exit code. To weigh a cold test run, for example:
  git clone -q . /tmp/cold && bench/cpu_seconds.sh /tmp/cold/scripts/test.sh"
source "$(dirname "$0")/../scripts/lib/common.sh"
options "" "$@"
[ ${#arguments[@]} -gt 0 ] || misuse "a command to measure, please"
[ "$EUID" -eq 0 ] || die "only root can make a cgroup: run me as root"
controller=/sys/fs/cgroup/cpuacct
[ -w "$controller/cgroup.procs" ] || die "no cgroup v1 controller cpuacct at $controller: mount one, or measure on a machine that has it"

group=$controller/pelno-cpu-$$-$RANDOM
mkdir "$group"
# The cgroup goes once its last process has: one left over keeps it, and
# is named.
remove_group() {
    local left
    rmdir "$group" 2>/dev/null && return
    left=$(tr '\n' ' ' <"$group/cgroup.procs")
    echo "$me: still running, so the cgroup $group stays: ${left:-?}" >&2
}
on_exit remove_group

start=$EPOCHREALTIME
code=0
# (The subshell joins the cgroup, and so does all it starts.)
interruptible bash -c 'echo "$BASHPID" >"$1/cgroup.procs" && shift && exec "$@"' measured "$group" "${arguments[@]}" || code=$?
end=$EPOCHREALTIME
usage_ns=$(<"$group/cpuacct.usage")
awk -v ns="$usage_ns" -v t0="$start" -v t1="$end" -v code="$code" -v me="$me" \
    'BEGIN { printf "%s: %.1f CPU-s in %.1f s (exit %d)\n", me, ns / 1e9, t1 - t0, code }' >&2
exit "$code"
