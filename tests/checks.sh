# shellcheck shell=bash disable=SC2034 # sourced: its variables are for the tests that source it
# What the shell tests share (sourced): one way to check, to wait, to run a
# command and see what it left, and the commands' own library (scripts/lib/common.sh:
# how a command ends, its temporary folders, marked processes).
#
# Checks: every check prints "ok:   WHAT" or "FAIL: WHAT", and with a FAIL
# what it saw, indented; finish prints the count and fails if any failed.
#   pass WHAT / fail WHAT       a check already decided
#   check WHAT COMMAND...       runs COMMAND in this shell (so that it may set
#                               variables); a FAIL shows what it printed
#   indented [FILE]             FILE (or standard input) as a FAIL shows it
# Waiting and processes
#   wait_for SECONDS COMMAND... polls COMMAND every 0.1 s for at most SECONDS
#                               ($patience for a thing that is to come); one
#                               past 10 s says in the test's output what it
#                               waits for
#   exit_code_within PID SECONDS  sets code to the child's exit code, or "running"
#   start_marked NAME [VAR=VALUE...] COMMAND...   starts COMMAND as a
#                               terminal's foreground job, marked, its output
#                               in a log: sets pid, mark and log
#   nothing_left WHAT           a check that nothing marked is left running
#                               (what is, is shown and ended)
#   captured VAR COMMAND...     runs COMMAND, its output into VAR through a
#                               file; what it leaves running is ended
# Other users and other programs
#   other_user                  sets other (a throwaway user) when root
#   as_other COMMAND...         runs COMMAND as that user
#   recording_path FOLDER LOG   FOLDER holds a wrapper for every command on
#                               PATH that records its arguments in LOG
#   hold_command FOLDER COMMAND FLAG [CODE]   a stand-in that holds a command
#                               under test at a point, until a signal comes
#   hold_until FOLDER COMMAND FLAG GO   one that holds it until the file GO
#                               is there, then lets it go on
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/common.sh"

# A test whose reader has gone (CTest, ended by a hangup sent to the whole
# run) still tidies up: a line written to its output fails, and does not
# kill it with SIGPIPE before its way out has removed what it made. (Caught,
# not ignored: the programs it starts get SIGPIPE as usual.)
trap : PIPE

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }
indented() { sed 's/^/      | /' "$@"; }
checks_out=
check() { # DESCRIPTION COMMAND...
    local what=$1
    shift
    [ -n "$checks_out" ] || temp_folder checks_out pelno-check
    if "$@" >"$checks_out/out" 2>&1; then
        pass "$what"
    else
        fail "$what"
        if [ -s "$checks_out/out" ]; then indented "$checks_out/out"; else echo "      (the check printed nothing: $*)"; fi
    fi
}
finish() {
    echo "$failures failure(s)"
    [ "$failures" -eq 0 ]
}

# How long a test waits for a thing that is to come: long enough for a busy
# machine, and short of the test's own time limit.
patience=120
# A wait is bash's own (the loadable sleep of bash-builtins, which a signal
# interrupts at once), not a sleep process a look; where it is missing
# (before install-deps.sh), sleep(1). The stand-ins below begin with the
# same line.
sleep_builtin='enable -f /usr/lib/bash/sleep sleep 2>/dev/null || true'
eval "$sleep_builtin"
# The test's own output, also inside a check (whose output is shown only
# when it fails): a long wait says there what it waits for.
# (No program that the test starts gets it: one left over would hold the
# test's output open.)
exec {test_out}>&1
close_on_exec "$test_out"
# (Each wait is by the clock, not by a count of looks: on a busy machine one
# look may itself take a good part of a second.)
now_us() { echo "${EPOCHREALTIME//[!0-9]/}"; }
wait_for() {
    local seconds=$1 start deadline said=
    shift
    start=$(now_us)
    deadline=$((start + seconds * 1000000))
    while ! "$@"; do
        (($(now_us) < deadline)) || { [ -z "$said" ] || echo "      ... gave up after $seconds s: $*" >&"$test_out"; return 1; }
        if [ -z "$said" ] && (($(now_us) - start > 10000000)); then
            echo "      ... waiting (at most $seconds s) for: $*" >&"$test_out"
            said=1
        fi
        sleep 0.1
    done
    [ -z "$said" ] || echo "      ... done after $((($(now_us) - start) / 1000000)) s: $*" >&"$test_out"
}

# Whether the process PID has gone.
gone() { ! kill -0 "$1" 2>/dev/null; }
exit_code_within() { # PID SECONDS
    code=running
    wait_for "$2" gone "$1" || return 0
    code=0
    wait "$1" || code=$?
}
# Kills process group GROUP, if it still has a process: a group ID, like a
# process ID, can be taken by a new group once the old one is empty.
kill_group() { # GROUP
    ! pgrep -g "$1" >/dev/null || kill -KILL -- "-$1" 2>/dev/null
}

# Runs a command as a terminal runs its foreground job: in a process group
# of its own, with SIGINT and SIGQUIT at their defaults (which a script's
# background job would not have: scripts/lib/common.sh says why that matters). It replaces
# the shell it runs in, so that $! names the group.
as_foreground_job() {
    exec perl -e 'use POSIX (); POSIX::setsid(); $SIG{INT} = $SIG{QUIT} = "DEFAULT"; exec @ARGV or die "exec: $!\n"' "$@"
}

# start_marked NAME [VAR=VALUE...] COMMAND...: every process the command
# starts inherits the mark, so whatever still carries it once the command
# has returned is left over. Its output goes to a log in the test's folder
# (logs, which the test sets; a pipe would wait on a leftover that holds it).
mark= pid= log=
start_marked() {
    mark="PELNO_TEST_MARK=$$-$1-$RANDOM$RANDOM"
    log=$logs/$1.log
    # (Exported in the job's shell, not on a command line, which every user
    # may read.)
    (export "${mark?}" && as_foreground_job env "${@:2}") </dev/null >"$log" 2>&1 &
    pid=$!
    # (One of the test's jobs, which its way out ends if it still runs.)
    pelno_jobs+=("$pid")
}
# captured VAR COMMAND...: runs COMMAND, marked, with no input, and sets VAR
# to its output (both streams) once it has returned, through a file: a
# program that it leaves running (a Wine service, say) holds no pipe that
# the test would wait on, and is ended then, so that it cannot outlive the
# test. Returns COMMAND's exit code.
captured() {
    local _mark="PELNO_TEST_MARK=$$-captured-$RANDOM$RANDOM" _code=0
    [ -n "$checks_out" ] || temp_folder checks_out pelno-check
    (export "${_mark?}" && exec "${@:2}") </dev/null >"$checks_out/captured" 2>&1 || _code=$?
    printf -v "$1" '%s' "$(<"$checks_out/captured")"
    end_marked "$_mark"
    return "$_code"
}

# The marked processes, one "pid command line" each.
marked_processes() { # NAME=VALUE
    local p
    for p in $(marked_pids "$1"); do
        [ -d "/proc/$p" ] && echo "$p $(tr '\0' ' ' 2>/dev/null <"/proc/$p/cmdline")"
    done
}
nothing_left() { # WHAT
    local left
    left=$(marked_processes "$mark")
    if [ -z "$left" ]; then
        pass "$1: nothing it started is left running"
        return
    fi
    fail "$1 left running:"
    indented <<<"$left"
    end_marked "$mark"
}

# Whether one of the processes marked NAME=VALUE is the program PROGRAM
# itself: its process name, which Wine sets to the Windows program's file
# name once that program runs (a launcher that only names it on its command
# line does not count).
marked_program_runs() { # NAME=VALUE PROGRAM
    local p
    for p in $(marked_pids "$1"); do
        [ "$(cat "/proc/$p/comm" 2>/dev/null)" = "$2" ] && return 0
    done
    return 1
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

# A second local user, made for the test and removed afterwards: only root
# can, and a test without one says which of its cases it skips. useradd
# takes a lock on the user files, which another test may hold for a moment.
other=
other_user() {
    [ -z "$other" ] || return 0
    [ "$EUID" -eq 0 ] && command -v useradd >/dev/null || return 1
    local name=pelno-t$$-$RANDOM
    for _ in $(seq 50); do
        useradd --system --no-create-home --user-group --shell /usr/sbin/nologin "$name" 2>/dev/null && break
        sleep 0.1
    done
    id -u "$name" >/dev/null 2>&1 || return 1
    other=$name
    on_exit remove_other_user
}
remove_other_user() {
    pkill -KILL -u "$other" 2>/dev/null
    for _ in $(seq 50); do userdel "$other" 2>/dev/null && break; sleep 0.1; done
}
as_other() { setpriv --reuid="$other" --regid="$other" --clear-groups --reset-env -- "$@"; }

# recording_path FOLDER LOG: a wrapper in FOLDER for every command on PATH,
# which appends its name and arguments (NUL-separated, a line feed between
# commands) to LOG, then runs the command. With FOLDER first on PATH, LOG
# then holds every argument of every command that was looked up on PATH,
# however short-lived the command: a secret among them would be there.
recording_path() {
    local folder=$1 log=$2 dir command
    mkdir -p "$folder"
    : >"$log"
    for dir in ${PATH//:/ }; do
        [ -d "$dir" ] || continue
        for command in "$dir"/*; do
            [ -x "$command" ] && [ ! -d "$command" ] && [ ! -e "$folder/${command##*/}" ] || continue
            printf '#!/bin/bash\n{ printf "%%s\\0" "${0##*/}" "$@"; echo; } >>%q\nexec %q "$@"\n' "$log" "$command" >"$folder/${command##*/}"
        done
    done
    chmod +x "$folder"/*
}

# hold_command FOLDER COMMAND FLAG [CODE]: a stand-in for COMMAND in FOLDER
# that, once run, writes its process ID to FLAG and waits until it is ended:
# a command under test, with FOLDER first on PATH, is held at that point
# until the test's signal comes. With CODE it takes Ctrl+C as a program that
# handles it itself does (ninja: "interrupted by user"): it ends with CODE.
# A dry run (-n) is no work to hold: the command itself answers it.
hold_command() {
    mkdir -p "$1"
    {
        echo '#!/bin/bash'
        printf '[[ " $* " != *" -n "* ]] || exec %q "$@"\n' "$(command -v "$2")"
        [ -z "${4-}" ] || echo "trap 'echo \"$2 (held by the test): interrupted\"; exit $4' INT"
        printf 'echo $$ >%q\n%s\nwhile :; do sleep 0.05; done\n' "$3" "$sleep_builtin"
    } >"$1/$2"
    chmod +x "$1/$2"
}

# hold_until FOLDER COMMAND FLAG GO: a stand-in for COMMAND in FOLDER that
# writes its process ID to FLAG, waits until the file GO exists and then runs
# COMMAND itself: a command under test is held at that point while the test
# does its part there, then goes on.
hold_until() {
    mkdir -p "$1"
    printf '#!/bin/bash\n%s\necho $$ >%q\nwhile [ ! -e %q ]; do sleep 0.05; done\nexec %q "$@"\n' \
        "$sleep_builtin" "$3" "$4" "$(command -v "$2")" >"$1/$2"
    chmod +x "$1/$2"
}
