# What the commands here share; each sources it after setting "usage" to
# its usage text, whose first line begins "usage: ".
#
#   die MESSAGE          "SCRIPT: MESSAGE" on stderr, exit 1
#   misuse MESSAGE       "SCRIPT: MESSAGE" and the usage on stderr, exit 2
#   help_or_usage ARGS   -h/--help: the usage on stdout, exit 0
#   value_of OPTION ...  the option's value, refused if missing, empty or
#                        beginning with "-"
#   caller_path PATH     PATH as the caller named it, from the caller's folder
#   runs PID             whether process PID runs (a zombie does not)
#   utf8_locale          a UTF-8 character set for Wine, whatever the locale
#   wine_env PREFIX      the project's Wine settings, with that prefix
#   window_manager_runs  whether a window manager runs on $DISPLAY
#   start_openbox LOG [PREFIX...]  openbox on $DISPLAY (run as PREFIX...
#                        openbox), its output in LOG; sets openbox_pid
#   marked_pids MARK     the processes whose environment holds MARK
#                        (NAME=VALUE, given to them with "env MARK ...")
#   end_marked MARK      ends those: SIGTERM, SIGKILL after 3 s
# and pelno_root, the clone's top folder. Nothing here changes the folder.
# Ctrl+C ends a command with 130, unless it sets a trap of its own.

me=${0##*/}
pelno_root=$(cd "${BASH_SOURCE[0]%/*}/.." && pwd -P)
pelno_caller=$PWD

# (Without a trap, bash forgets a Ctrl+C when the program it waits for
# handles Ctrl+C itself and ends, as ninja does, "interrupted by user":
# build.sh would then go on to report a failed build, and run.sh with it.)
trap 'exit 130' INT

die() { printf '%s: %s\n' "$me" "$*" >&2; exit 1; }
misuse() { printf '%s: %s\n%s\n' "$me" "$*" "$usage" >&2; exit 2; }
help_or_usage() {
    case ${1-} in
        -h|--help) printf '%s\n' "$usage"; exit 0 ;;
    esac
}

# value_of OPTION [VALUE]: with "$@" of the option's place, as in
#   out=$(value_of "$@") && shift 2 || exit 2
value_of() {
    [ $# -ge 2 ] || misuse "$1 needs a value"
    [ -n "$2" ] || misuse "$1 needs a value, not an empty one"
    [[ $2 != -* ]] || misuse "$1 needs a value, not the option-like '$2'"
    printf '%s' "$2"
}

caller_path() {
    case $1 in
        /*) printf '%s' "$1" ;;
        *) printf '%s/%s' "${pelno_caller%/}" "$1" ;;
    esac
}

runs() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) && [ -n "$state" ] && [ "$state" != Z ]
}

# Wine opens a program by its Unix path in the locale's character set: with
# the POSIX locale a folder named in Cyrillic, CJK or emoji cannot be
# reached. Wine's processes get a UTF-8 one.
utf8_locale() {
    [ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
}

# The user's own ~/.wine is never used: every Wine command here runs with a
# prefix of the project's, no Mono or Gecko installers, and no debug output.
wine_env() {
    [ -n "$1" ] || die "no Wine prefix given"
    export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win32
    utf8_locale
}

# The root window names a check window that exists and names itself. (Two
# xprop calls and no more: the run command asks this before each start.)
window_manager_runs() {
    local root id
    root=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null) || return 1
    [[ $root =~ "window id # "(0x[0-9a-fA-F]+) ]] || return 1
    id=${BASH_REMATCH[1]}
    [[ $(xprop -id "$id" -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *"window id # $id" ]]
}

# A mark (NAME=VALUE) that a command is started with is passed on to all
# that it starts, Wine's daemons included, however they detach. The shell
# that asks must not have it itself.
marked_pids() {
    grep -l -a -F -x -z -e "$1" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3 || true
}
# Returns once none is left; fails if one is still there after 6 s.
end_marked() {
    local pids
    pids=$(marked_pids "$1")
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    kill -TERM $pids 2>/dev/null || true
    for _ in $(seq 100); do
        pids=$(marked_pids "$1")
        [ -n "$pids" ] || return 0
        sleep 0.03
    done
    # shellcheck disable=SC2086
    kill -KILL $pids 2>/dev/null || true
    for _ in $(seq 100); do
        [ -n "$(marked_pids "$1")" ] || return 0
        sleep 0.03
    done
    return 1
}

# Returns once openbox runs as the window manager on $DISPLAY, 1 if it did
# not within 10 s. On a busy machine openbox now and then cannot open a
# display that has just come up ("Failed to open the display") and ends at
# once: it is started again, three times at most.
start_openbox() { # LOG [PREFIX...]
    local log=$1 try
    shift
    for try in 1 2 3; do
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
