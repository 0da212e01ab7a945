# Shared by the shell checks (sourced): ok and FAIL lines with a count of
# failures, polling, and running a command as a terminal runs it.

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }
check() { # DESCRIPTION COMMAND...
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}
finish() {
    echo "$failures failure(s)"
    [ "$failures" -eq 0 ]
}

# Polls COMMAND... every 0.1 s for at most SECONDS.
wait_for() {
    local seconds=$1
    shift
    for _ in $(seq $((seconds * 10))); do "$@" && return 0; sleep 0.1; done
    return 1
}

# Runs a command as a terminal runs its foreground job: in a process group
# of its own, with SIGINT and SIGQUIT at their defaults (bash ignores them
# in a background job, and a command cannot trap what it starts with ignored).
# It replaces the shell it runs in, so that $! names the group.
as_foreground_job() {
    exec perl -e 'use POSIX (); POSIX::setsid(); $SIG{INT} = $SIG{QUIT} = "DEFAULT"; exec @ARGV or die "exec: $!\n"' "$@"
}

# The processes whose environment holds NAME=VALUE, one "pid command line"
# each. A command started with a mark in its environment passes it on to
# everything it starts, daemons included.
marked_processes() { # NAME=VALUE
    local p
    for p in $(grep -l -a -F "$1" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3); do
        [ -d "/proc/$p" ] && echo "$p $(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline")"
    done
}
