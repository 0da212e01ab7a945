#!/usr/bin/env bash
# shellcheck shell=bash
[ "${BASH_SOURCE[0]}" != "$0" ] || { echo "scripts/lib/wine.sh: a library that the commands source, not a command to run" >&2; exit 2; }
# Wine and displays, for the commands that run Wine (sourced after
# scripts/lib/common.sh).
#
#   utf8_locale             a UTF-8 character set for Wine, whatever the locale
#   wine_env PREFIX         the project's Wine settings, with that prefix
#   wine_prefix_current PREFIX  whether the Wine installed now made PREFIX
#   prefix_lock VAR PREFIX  sets VAR to the lock of PREFIX
#   ask_display             whether $DISPLAY can be reached (one X query),
#                           noting what its root says of a window manager
#   display_answer          none, wm or bare: $DISPLAY unreachable, with a
#                           window manager, without one
#   window_manager_runs [--asked]  whether a window manager runs on
#                           $DISPLAY (--asked: as ask_display found it)
#   start_openbox LOG [PREFIX...]  openbox on $DISPLAY (run as PREFIX...
#                           openbox), its output in LOG; sets openbox_pid
#   run_here STATE BUILD PROGRAM [ARGUMENT...]  the run command's last step:
#                           PROGRAM on $DISPLAY in its prefix in STATE (a
#                           private folder, made if missing), its Wine
#                           server's folder in STATE/tmp; display_is set to
#                           display_answer's word first
#   prefix_processes        "PID PROGRAM" for each of $WINEPREFIX's Wine
#                           processes (the run's last one out ends them)

# Wine opens a program by its Unix path in the locale's character set: with
# the POSIX locale a folder named in Cyrillic, CJK or emoji cannot be
# reached. Wine's processes get a UTF-8 one.
utf8_locale() {
    # (The locale's name says its character set, as a rule: the run command
    # pays no "locale charmap" before each start.)
    local name=${LC_ALL:-${LC_CTYPE:-${LANG:-}}}
    [[ $name == *.[Uu][Tt][Ff]-8* || $name == *.[Uu][Tt][Ff]8* ]] || export LC_ALL=C.UTF-8
}

# The user's own ~/.wine is never used: every Wine command here runs with a
# prefix of the project's, no Mono or Gecko installers, and no debug output.
# Nor is the rest of HOME: without winemenubuilder, making a prefix adds no
# menu, desktop-entry or MIME folders to ~/.config and ~/.local/share.
# Wine keeps its server's socket in TMPDIR, which must be safe.
wine_env() {
    [ -n "$1" ] || die "no Wine prefix given"
    private_tmpdir
    export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEARCH=win32
    utf8_locale
}

# The lock of the Wine prefix FOLDER/NAME is FOLDER/.locks/NAME: the runs
# in it hold it shared (run_here), and the command that replaces the
# prefix holds it alone (wine-base.sh).
prefix_lock() { # VAR PREFIX
    printf -v "$1" '%s/.locks/%s' "${2%/*}" "${2##*/}"
}

# A prefix records the time of the wine.inf that made it; Wine updates one
# whose time differs, and a prefix of the project's is made anew instead.
wine_prefix_current() { # PREFIX
    local made= wine_inf=/usr/share/wine/wine.inf
    local -A inf=()
    [ -d "$1" ] && [ ! -L "$1" ] || return 1
    stat_of inf "$wine_inf" && [ "${inf[type]}" = - ] || return 0
    read -r made <"$1/.update-timestamp" 2>/dev/null
    [ "${made%$'\r'}" = "${inf[mtime]}" ]
}

# A window manager names its check window in the root window's
# _NET_SUPPORTING_WM_CHECK, and the check window names itself there too. One
# that has ended, even of SIGTERM, leaves the root's property naming a
# window that has gone, so the check window is asked as well, where the root
# names one. ask_display's query of the root also shows that the display
# can be reached (the run command asks it before each start).
wm_check=
ask_display() {
    local root
    wm_check=
    root=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
    [[ $root =~ "window id # "(0x[0-9a-fA-F]+) ]] && wm_check=${BASH_REMATCH[1]}
    return 0
}
# display_answer: "none" where $DISPLAY cannot be reached, else "wm" where
# a window manager runs there and "bare" where none does. (The run command
# asks it in the background while it checks the build, and reads it then.)
display_answer() {
    if ! ask_display; then echo none
    elif window_manager_runs --asked; then echo wm
    else echo bare
    fi
}
window_manager_runs() { # [--asked]
    [ "${1-}" = --asked ] || ask_display || return 1
    [ -n "$wm_check" ] && [[ $(xprop -id "$wm_check" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id # $wm_check" ]]
}

# Returns once openbox runs as the window manager on $DISPLAY, 1 if it did
# not within 10 s. On a busy machine openbox now and then cannot open a
# display that has just come up ("Failed to open the display") and ends at
# once: it is started again, three times at most.
start_openbox() { # LOG [PREFIX...]
    local log=$1
    shift
    for _ in 1 2 3; do
        # (Its own log, which openbox keeps in the cache folder, goes beside
        # LOG, not over the one in the user's ~/.cache.)
        "$@" env XDG_CACHE_HOME="${log%/*}" openbox --sm-disable </dev/null >"$log" 2>&1 &
        openbox_pid=$!
        for _ in $(seq 400); do window_manager_runs && return 0; runs "$openbox_pid" || break; sleep 0.025; done
        ! runs "$openbox_pid" || return 1
        wait "$openbox_pid" 2>/dev/null || true
        sleep 0.2
    done
    return 1
}

# --- The run command's prefix (scripts/wine-here.sh tells one run from
# start to end). run_here runs in the command's own shell, its last step:
# the program's exit code is its own.
here_prefix= here_lock= display_is=
run_here() { # STATE BUILD PROGRAM [ARGUMENT...]
    local state=$1 build=$2 managed=
    shift 2
    # The state folder: made (0700) or checked, before anything is kept in
    # it. Wine keeps its server's folder in a TMPDIR of its own inside it,
    # 0700: in /tmp, another user could take that folder's name once a
    # clean-up of /tmp had removed it, and no later run could start.
    made_private "$state" "keep the Wine prefix in $state"
    [ -d "$state/tmp" ] || mkdir -m 0700 -- "$state/tmp"
    # (In a folder that passed the check: nothing more to look at.)
    export TMPDIR=$state/tmp
    # shellcheck disable=SC2034 # read by private_tmpdir (scripts/lib/common.sh)
    tmpdir_checked=$TMPDIR
    here_prefix=$state/unmanaged
    if [ "$display_is" = wm ]; then here_prefix=$state/managed managed=--managed; fi
    wine_env "$here_prefix"
    prefix_lock here_lock "$here_prefix"
    if ! wine_prefix_current "$here_prefix"; then
        echo "$me: making the Wine prefix $here_prefix (once)" >&2
        interruptible "$pelno_root/scripts/wine-base.sh" --copy "$here_prefix" $managed "$build"
        echo "$me: the Wine prefix $here_prefix is ready" >&2
    fi
    with_lock --shared "$here_lock" "the last run in $here_prefix to end its Wine processes"
    on_exit last_one_out
    interruptible wine "$@"
}
# The last run out ends the prefix's Wine processes at once, whichever way
# it ends. Left to itself, Wine's server ends some 2 s after its last
# program, once its services have been told to end and have been waited for;
# a command that waited for that ended as long after Pelno. A run that
# starts meanwhile waits for the lock, so no run's program is ended; one
# started in the prefix by other means ends too.
last_one_out() {
    with_lock --try "$here_lock" "" || return 0
    end_prefix_processes
}
# The server is told to end (SIGTERM: it saves the registry, then exits at
# once), and the rest are killed: they would wait on for a server that has
# gone. It returns once each has ended, SIGKILL for what is left after 3 s.
end_prefix_processes() {
    local pid program start server=() rest=()
    local -A started=()
    while read -r pid program; do
        process_start "$pid" && started[$pid]=$start || continue
        case ${program##*/} in
            wineserver*) server+=("$pid") ;;
            *) rest+=("$pid") ;;
        esac
    done < <(prefix_processes)
    [ ${#server[@]} -eq 0 ] || kill -TERM "${server[@]}" 2>/dev/null
    [ ${#rest[@]} -eq 0 ] || kill -KILL "${rest[@]}" 2>/dev/null
    ended_within 3 || { kill -KILL "${!started[@]}" 2>/dev/null; ended_within 3; }
}
# Whether each process in the caller's "started" (PID: start time) has ended
# within SECONDS; those that have are taken out. (A process ID that names a
# process started later names one that has ended.) Its looks are a few
# milliseconds apart, with bash's own sleep where it can be loaded: a sleep
# process each time would cost as much on a busy machine.
ended_within() { # SECONDS
    local pid start deadline=$((${EPOCHREALTIME//[!0-9]/} + $1 * 1000000))
    enable sleep 2>/dev/null || enable -f /usr/lib/bash/sleep sleep 2>/dev/null || true
    while :; do
        for pid in "${!started[@]}"; do
            process_start "$pid" && [ "$start" = "${started[$pid]}" ] || unset "started[$pid]"
        done
        [ ${#started[@]} -gt 0 ] || return 0
        ((${EPOCHREALTIME//[!0-9]/} < deadline)) || return 1
        sleep 0.003
    done
}
# "PID PROGRAM" for each of the prefix's Wine processes: a process of this
# user's (no other user's environment is read) whose program is one of
# Wine's own, the loader or the server, and whose environment names the
# prefix. (A process whose first thread has ended has its environment only
# in its other threads, as marked_pids says.)
prefix_processes() {
    local link program pid tasks=()
    local -A programs=()
    while read -r link program; do
        pid=${link#/proc/} && pid=${pid%/exe}
        programs[$pid]=$program
        tasks+=("/proc/$pid/task/"*/environ)
    done < <(find /proc/[0-9]*/exe -maxdepth 0 -user "$EUID" \( -lname '*/wine' -o -lname '*/wine64' -o -lname '*/wine-preloader' \
                  -o -lname '*/wine64-preloader' -o -lname '*/wineserver*' \) -printf '%p %l\n' 2>/dev/null)
    [ ${#tasks[@]} -gt 0 ] || return 0
    # (Each process once, though several of its threads name the prefix.)
    while read -r link; do
        pid=${link#/proc/} && pid=${pid%%/*}
        [ -z "${programs[$pid]-}" ] || echo "$pid ${programs[$pid]}"
        unset "programs[$pid]"
    done < <(grep -l -a -F -x -z -e "WINEPREFIX=$WINEPREFIX" "${tasks[@]}" 2>/dev/null)
}
# Sets start to process PID's start time (clock ticks since boot); fails
# when it has ended (a zombie has).
process_start() { # PID
    local stat fields
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    read -r -a fields <<<"${stat##*) }"
    [ "${fields[0]}" != Z ] && start=${fields[19]}
}
