# Shared by the shell checks (sourced): ok and FAIL lines with a count of
# failures, polling, running a command as a terminal runs it, and finding
# the processes that a command started.

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }
# Runs COMMAND... in this shell (so it may set variables) and prints what
# it printed when it fails.
check() { # DESCRIPTION COMMAND...
    local what=$1 out
    shift
    out=$(mktemp)
    if "$@" >"$out" 2>&1; then
        pass "$what"
    else
        fail "$what"
        if [ -s "$out" ]; then sed 's/^/      | /' "$out"; else echo "      (the check printed nothing: $*)"; fi
    fi
    rm -f "$out"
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

# Kills process group GROUP, if it still has a process: a group ID, like a
# process ID, can be taken by a new group once the old one is empty.
kill_group() { # GROUP
    ! pgrep -g "$1" >/dev/null || kill -KILL -- "-$1" 2>/dev/null
}
# Whether the process PID has gone.
gone() { ! kill -0 "$1" 2>/dev/null; }
# Sets code to the exit code of this shell's child PID once it has ended,
# within SECONDS; else to "running".
exit_code_within() { # PID SECONDS
    code=running
    wait_for "$2" gone "$1" || return 0
    code=0
    wait "$1" || code=$?
}

# Runs a command as a terminal runs its foreground job: in a process group
# of its own, with SIGINT and SIGQUIT at their defaults (bash ignores them
# in a background job, and a command cannot trap what it starts with ignored).
# It replaces the shell it runs in, so that $! names the group.
as_foreground_job() {
    exec perl -e 'use POSIX (); POSIX::setsid(); $SIG{INT} = $SIG{QUIT} = "DEFAULT"; exec @ARGV or die "exec: $!\n"' "$@"
}

# marked_pids (the processes whose environment holds NAME=VALUE: a command
# started with a mark passes it on to everything it starts, daemons
# included), runs and window_manager_runs are the commands' own.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
# The marked processes, one "pid command line" each.
marked_processes() { # NAME=VALUE
    local p
    for p in $(marked_pids "$1"); do
        [ -d "/proc/$p" ] && echo "$p $(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline")"
    done
}
# The windows titled "Pelno" that the window manager lists, and an X
# window's owner (WM_TRANSIENT_FOR).
listed_pelno_windows() { wmctrl -l 2>/dev/null | awk '{ t = $0; sub(/^[^ ]+ +[^ ]+ +[^ ]+ /, "", t); if (t == "Pelno") print $1 }'; }
owner_of() { xprop -id "$1" -notype WM_TRANSIENT_FOR 2>/dev/null | sed -n 's/.*window id # //p'; }
# The listed main dialogs: owned by a window titled "Pelno", the main
# window, which is itself listed for a moment at each start.
listed_pelno_dialogs() {
    local window owner
    for window in $(listed_pelno_windows); do
        owner=$(owner_of "$window")
        [ -n "$owner" ] && [[ $(xprop -id "$owner" WM_NAME 2>/dev/null) == *'"Pelno"'* ]] && echo "$window"
    done
    return 0
}

# Whether one of them is the program PROGRAM itself: its process name, which
# Wine sets to the Windows program's file name once that program runs (a
# launcher that only names it on its command line does not count).
marked_program_runs() { # NAME=VALUE PROGRAM
    local p
    for p in $(marked_pids "$1"); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" = "$2" ] && return 0
    done
    return 1
}

# Wine keeps each prefix's server folder in TMPDIR (or /tmp), and names it
# in the prefix's "wineserver" file: those of the prefixes under FOLDER go
# with them.
wine_server_folders_go() { # FOLDER
    local file name
    while IFS= read -r -d '' file; do
        name=$(cat "$file" 2>/dev/null) && [[ $name =~ ^wine-[A-Za-z0-9]{6}$ ]] && rm -rf "${TMPDIR:-/tmp}/$name"
    done < <(find "$1" -name wineserver -type f -print0 2>/dev/null)
    return 0
}
