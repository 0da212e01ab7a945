#!/usr/bin/env bash
# Runs COMMAND, and everything it starts, on one CPU: the one this script
# is on as it starts, where the scheduler has just placed it. A driver and
# the Pelno it drives under Wine take turns, each waiting for the other
# through the wineserver: spread over CPUs, every turn waits for an idle
# CPU to wake (tens to hundreds of microseconds in a virtual machine),
# where on one CPU it is a plain switch of processes. Where the CPU cannot
# be set, COMMAND runs anywhere, as without this script, and it says so.
#
#   on_one_cpu.sh COMMAND [ARGUMENT...]
set -euo pipefail
usage="usage: tests/on_one_cpu.sh COMMAND [ARGUMENT...]
Runs COMMAND, and all it starts, on the one CPU that this script starts on."
source "$(dirname "$0")/../scripts/lib/common.sh"
options "" "$@"
set -- "${arguments[@]}"
[ $# -ge 1 ] || misuse "which command?"
read -r stat </proc/$$/stat
# The fields after the command name (which may hold spaces); the 39th of
# them all is the CPU it last ran on.
read -r -a fields <<<"${stat##*) }"
cpu=${fields[36]}
if ! taskset -p -c "$cpu" $$ >/dev/null 2>&1; then
    echo "$me: cannot keep to CPU $cpu; running on any" >&2
fi
exec "$@"
