#!/usr/bin/env bash
# shellcheck shell=bash disable=SC2034 # sourced: its variables are for the commands that source it
[ "${BASH_SOURCE[0]}" != "$0" ] || { echo "scripts/lib/common.sh: a library that the commands source, not a command to run" >&2; exit 2; }
# What the commands here share. Each sets "usage" to its usage text, whose
# first line begins "usage: ", and sources this file. Nothing here changes
# the folder; pelno_root is the clone's top folder.
#
# Errors and arguments
#   die MESSAGE             "SCRIPT: MESSAGE" on stderr, exit 1
#   misuse MESSAGE          "SCRIPT: MESSAGE" and the usage on stderr, exit 2
#   options KNOWN ARGS...   the options at the front of ARGS (below);
#                           -h/--help among them: the usage, exit 0
#   need_safe_folder FOLDER DOING [ADVICE]  dies unless no other user can
#                           change FOLDER, with the chmod that mends it
#                           where one does, else ADVICE: the one check of
#                           a path
#   caller_path PATH        PATH as the caller named it, from the caller's
#                           folder; one with a control character is refused
#   quoted TEXT             TEXT quoted for any shell, for advice to type
# How a command ends, waits and locks (below)
#   on_exit FUNCTION        FUNCTION runs on every way out
#   interruptible COMMAND...  runs COMMAND so that a signal ends it at once
#   background COMMAND...   starts COMMAND as a job, ended on the way out
#   wait_for_job PID        that job's exit code
#   with_lock [--shared|--try] LOCK WHAT   takes the lock LOCK, a folder
#                           in a tree of this user's (build/.locks/NAME)
#   unlock LOCK             gives it back
#   close_on_exec FD        no program that the command starts gets FD
# Who runs, and the tree a command works in (below)
#   build_folder            makes or checks build/, the tree a command keeps
#                           its locks, logs and prefixes in
# Folders that no one else can change (below)
#   unsafe_folder FOLDER    why another user could change FOLDER, or nothing
#   made_private FOLDER DOING  FOLDER, made 0700 where missing, then checked
#   private_tmpdir          refuses a TMPDIR that another user can change
#   temp_folder VAR NAME [BASE]  a new private folder, removed on the way out
#   new_private_folder VAR TEMPLATE WHAT [LIST]  a folder from mktemp -d,
#                           checked to be this user's own 0700 folder
# Processes
#   runs PID                whether process PID runs (a zombie does not)
#   with_mark MARK COMMAND...  runs COMMAND with MARK (NAME=VALUE) in its
#                           environment, which all it starts inherits
#   marked_pids MARK        this user's processes whose environment holds MARK
#   end_marked MARK         ends those: SIGTERM, SIGKILL after 3 s
# Files
#   stat_of [-L] ARRAY FILE  FILE's status (stat(2), or lstat(2) with -L,
#                           through bash's loadable stat: no process
#                           started) into the array ARRAY
# (Wine and displays are scripts/lib/wine.sh's.)

! declare -F ending >/dev/null || return 0 # (sourced once)
me=${0##*/}
pelno_root=$(cd "${BASH_SOURCE[0]%/*}/../.." && pwd -P)
pelno_caller=$PWD

die() { printf '%s: %s\n' "$me" "$*" >&2; exit 1; }
misuse() { printf '%s: %s\n%s\n' "$me" "$*" "$usage" >&2; exit 2; }

# --- Who runs, and what a command makes.
#
# Group and others never get a write bit on what a command makes, whatever
# the user's umask (002, where users share a primary group, would let a
# member rewrite a build.ninja as the build writes it).
umask g-w,o-w
# A command runs only as the owner of the clone it is in: root's (sudo) or
# another user's command in a user's clone refuses here, before it makes
# anything there, and so leaves nothing that the owner cannot remove.
# (--help is answered all the same.)
if [ ! -O "$pelno_root" ] && [[ ${1-} != -h && ${1-} != --help ]]; then
    pelno_owner=$(stat -c %U -- "$pelno_root")
    if [ "$EUID" -eq 0 ]; then
        die "will not run as root: the clone belongs to $pelno_owner; run it as $pelno_owner, without sudo"
    fi
    die "will not run as $(id -un): the clone belongs to $pelno_owner; run it as $pelno_owner, or clone Pelno into a folder of your own"
fi

# options KNOWN ARGS...: KNOWN names the options, as in "--out= --dirty":
# "--NAME=" takes a value (as "--NAME VALUE" or "--NAME=VALUE") and
# "--NAME" is a flag. Each one sets the variable NAME (its dashes as
# underscores) to its value, or to 1 for a flag; one not given is empty.
# The options end at the first argument that does not begin with "-", or
# after "--"; the rest is left in the array "arguments". -h or --help among
# them gives the usage. An option that KNOWN does not name, one given twice,
# and a value that is missing, empty, begins with "-" or holds a control
# character are refused with the usage.
options() {
    # (Its locals are named so as not to hide an option's variable.)
    local _known=" $1 " _name _var _value _inline
    shift
    for _name in $_known; do
        _var=${_name#--} && _var=${_var%=} && printf -v "${_var//-/_}" ''
    done
    while [ $# -gt 0 ]; do
        case $1 in
            --) shift; break ;;
            -h|--help) printf '%s\n' "$usage"; exit 0 ;;
            -*) _name=${1%%=*} _inline= ;;
            *) break ;;
        esac
        [[ $1 != --*=* ]] || _inline=1
        if [[ $_known == *" $_name= "* ]]; then
            if [ -n "$_inline" ]; then
                _value=${1#*=}
                shift
            else
                [ $# -ge 2 ] || misuse "$_name needs a value"
                _value=$2
                shift 2
            fi
            [ -n "$_value" ] || misuse "$_name needs a value, not an empty one"
            [[ $_value != -* ]] || misuse "$_name needs a value, not the option-like '$_value'"
            [[ $_value != *[[:cntrl:]]* ]] || misuse "$_name's value holds a control character (a line break, say): give one without"
        elif [[ $_known == *" $_name "* ]]; then
            [ -z "$_inline" ] || misuse "$_name takes no value"
            _value=1
            shift
        else
            misuse "unknown option $_name"
        fi
        _var=${_name#--} && _var=${_var//-/_}
        [ -z "${!_var}" ] || misuse "$_name is given twice"
        printf -v "$_var" '%s' "$_value"
    done
    arguments=("$@")
}

caller_path() {
    [[ $1 != *[[:cntrl:]]* ]] || misuse "the path '${1//[[:cntrl:]]/?}' holds a control character (shown as ?): give one without"
    case $1 in
        /*) printf '%s' "$1" ;;
        *) printf '%s/%s' "${pelno_caller%/}" "$1" ;;
    esac
}

quoted() { local q="'"; printf "'%s'" "${1//$q/$q\\$q$q}"; }

# --- How a command ends, waits and locks.
#
# Every command ends through one trap, set here: Ctrl+C (SIGINT) ends it
# with 130, SIGTERM with 143 and SIGHUP (a terminal or SSH session that
# goes away) with 129. Whatever way it ends, its running jobs are ended
# first, then the functions given to on_exit run, the last given first, with
# exit_code set to the code it ends with and pelno_signal to the signal that
# ended it, if one did; then the temporary folders go. (Such a function
# must not exit.)
#
# Two things about bash make this needed. It runs a trap only once the
# command it waits for in the foreground has ended, so a step that may take
# long runs as "interruptible STEP": as a job in the background, waited for
# with "wait", which a trapped signal interrupts at once. (A script's background
# jobs would start with Ctrl+C ignored, and a program cannot take back a
# signal ignored on entry: the step gets its default back.) And without a
# trap, bash forgets a Ctrl+C when the program it waits for handles Ctrl+C
# itself and ends (ninja: "interrupted by user"), and goes on as if that
# program had failed.
#
# A lock is a folder, opened for reading and locked with flock(2): there is
# no file that a link could redirect, and nothing is written for it. Its
# descriptor is closed on exec, so no program that the command starts holds
# it, however long it lives (a gpg-agent, a wineserver), and it is given up
# when the command ends, even when it is killed outright.
exit_actions=() temp_folders=() pelno_jobs=() pelno_signal= exit_code=
declare -A lock_fds=()
on_exit() { exit_actions+=("$1"); }
ending() {
    local code=$? i
    trap '' INT TERM HUP
    set +e
    exit_code=$code
    end_jobs
    for ((i = ${#exit_actions[@]} - 1; i >= 0; i--)); do "${exit_actions[i]}"; done
    for i in "${temp_folders[@]}"; do rm -rf -- "$i"; done
    exit "$code"
}
# (A second signal that comes meanwhile is taken for the first. One that
# comes while a temporary folder is being made is acted on once it is
# known, and so removed.)
signal_held= signal_pending=
on_signal() { # SIGNAL CODE
    if [ -n "$signal_held" ]; then
        signal_pending="$1 $2"
        return
    fi
    trap '' INT TERM HUP
    pelno_signal=$1
    exit "$2"
}
trap ending EXIT
trap 'on_signal INT 130' INT
trap 'on_signal TERM 143' TERM
trap 'on_signal HUP 129' HUP

# background COMMAND... starts COMMAND as a job of the command's own, with
# Ctrl+C at its default; wait_for_job PID returns its exit code. Jobs that
# the way out finds still running are asked to end (SIGTERM; a Wine program
# ignores SIGINT), and killed after 5 s. A job is known as one of this
# shell's running jobs, never by its process ID alone, which may be another
# process's once the job has ended.
background() {
    env --default-signal=INT "$@" &
    pelno_jobs+=("$!")
}
wait_for_job() { # PID
    local code=0
    wait "$1" || code=$?
    return "$code"
}
interruptible() {
    background "$@"
    wait_for_job "$!"
}
running_jobs() { # the command's jobs that still run
    local job running
    running=$'\n'$(jobs -rp)$'\n'
    for job in "${pelno_jobs[@]}"; do
        # (One that has ended but that bash has not yet waited for is a
        # zombie, whose ID no other process can have meanwhile.)
        [[ $running != *$'\n'"$job"$'\n'* ]] || ! runs "$job" || echo "$job"
    done
}
end_jobs() {
    local jobs left
    jobs=$(running_jobs)
    [ -n "$jobs" ] || return 0
    # shellcheck disable=SC2086 # a list of process IDs
    kill -TERM $jobs 2>/dev/null
    for _ in $(seq 100); do [ -n "$(running_jobs)" ] || break; sleep 0.05; done
    left=$(running_jobs)
    # shellcheck disable=SC2086 # a list of process IDs
    [ -z "$left" ] || kill -KILL $left 2>/dev/null
    # shellcheck disable=SC2086 # a list of process IDs
    wait $jobs 2>/dev/null
}

# with_lock [--shared|--try] LOCK WHAT: LOCK is a folder in a tree that
# only this user may enter (build/.locks/NAME, STATE/.locks/NAME), made 0700
# when missing (and its folder too). flock needs no more than to open a
# folder for reading, so only this user and root can hold it, and nothing is
# looked at once it is open. If another command holds it, this one says
# "waiting for WHAT" once and waits (a signal ends the wait at once); --try
# does not wait but fails. --shared takes it shared with other such
# holders. A lock this command holds already is changed to the kind asked
# for (not atomically: it is given up first).
with_lock() {
    local mode=-x wait=1 fd
    case $1 in
        --shared) mode=-s; shift ;;
        --try) wait=; shift ;;
    esac
    local folder=$1 what=$2
    if [ -z "${lock_fds[$folder]-}" ]; then
        [ -d "$folder" ] || { mkdir -p -- "${folder%/*}" && mkdir -m 0700 -- "$folder"; } 2>/dev/null || [ -d "$folder" ] || die "cannot make the lock $folder"
        exec {fd}<"$folder" || die "cannot open the lock $folder"
        close_on_exec "$fd"
        lock_fds[$folder]=$fd
    fi
    fd=${lock_fds[$folder]}
    # flock(1) is given the descriptor without its close-on-exec flag.
    (fdflags -s -cloexec "$fd"; exec flock -n "$mode" "$fd") && return 0
    [ -n "$wait" ] || return 1
    local holders="another command of root's"
    [ "$EUID" -eq 0 ] || holders="another command of yours, or of root's"
    echo "$me: waiting for $what (its lock $folder is held by $holders)" >&2
    (fdflags -s -cloexec "$fd"; exec env --default-signal=INT flock "$mode" "$fd") &
    pelno_jobs+=("$!")
    wait_for_job "$!"
}
close_on_exec() { # FD
    if ! enable fdflags 2>/dev/null; then
        enable -f /usr/lib/bash/fdflags fdflags 2>/dev/null \
            || die "this needs bash's loadable builtins (the package bash-builtins): scripts/install-deps.sh installs them"
    fi
    fdflags -s +cloexec "$1"
}
# stat_of ARRAY FILE: ARRAY[type uid gid perms inode device size mtime ...]
# of FILE (what a link names; with -L, a link itself), as stat(2) gives
# them, perms in octal without the sticky bit; fails if there is none. The
# builtin is enabled only meanwhile, with signals held, so that "stat" is
# stat(1) everywhere else, even in what a signal runs.
# Without bash's loadable builtins (a fresh machine, before install-deps.sh
# has installed them) stat(1) gives the same fields.
stat_builtin=
stat_of() { # [-L] ARRAY FILE (-L: a link itself)
    local _code=0 _link='' _held=$signal_held _uid _gid _mode _dev _ino _size _mtime _type
    [ "$1" != -L ] || { _link=-L; shift; }
    if [ -z "$stat_builtin" ]; then
        stat_builtin=no
        if enable -f /usr/lib/bash/stat stat 2>/dev/null; then enable -n stat; stat_builtin=yes; fi
    fi
    if [ "$stat_builtin" = yes ]; then
        # (With signals held: what a signal runs meanwhile finds stat(1).)
        signal_held=1
        enable stat
        stat ${_link:+"$_link"} -A "$1" -- "$2" 2>/dev/null || _code=1
        enable -n stat
        signal_held=$_held
        # shellcheck disable=SC2086 # the signal and its code
        [ -n "$_held" ] || [ -z "$signal_pending" ] || on_signal $signal_pending
        return "$_code"
    fi
    # (stat(1) follows a link only with -L.)
    read -r _uid _gid _mode _dev _ino _size _mtime _type < <(stat ${_link:-"-L"} -c '%u %g %a %d %i %s %Y %F' -- "$2" 2>/dev/null) || return 1
    case $_type in
        regular*) _type=- ;;
        directory) _type=d ;;
        symbolic*) _type=l ;;
        *) _type='?' ;;
    esac
    printf -v "$1[uid]" '%s' "$_uid"
    printf -v "$1[gid]" '%s' "$_gid"
    printf -v "$1[perms]" '%04o' $((8#$_mode & 8#777))
    printf -v "$1[device]" '%s' "$_dev"
    printf -v "$1[inode]" '%s' "$_ino"
    printf -v "$1[size]" '%s' "$_size"
    printf -v "$1[mtime]" '%s' "$_mtime"
    printf -v "$1[type]" '%s' "$_type"
}
unlock() { # FOLDER
    local fd=${lock_fds[$1]-}
    [ -n "$fd" ] || return 0
    exec {fd}<&-
    lock_fds[$1]=
}

# --- Folders that no one else can change.
#
# Another user who may write in a folder can rename what this user makes
# there and put a symbolic link to a folder of their own in its place, between
# two commands (inotify tells them the moment it appears): what is written
# next goes where they choose. So a folder that a command makes things in
# must be safe, and so must every folder above it: each one this user's or
# root's, and writable by no one else, but for a sticky folder such as /tmp,
# where no one may rename another's entries (the rule that OpenSSH applies
# to authorized_keys). Judged by owner and mode bits, never by "may I write
# it", since root may write everything. This is the one check of a path:
# every folder that a user names passes it before it is used.
unsafe_folder() { # FOLDER: prints why it is not safe, nothing when it is
    local now named real folders=() mode
    local -A st=()
    # FOLDER's folders as named, and as they are once its links are followed
    # (the two are one where the path is plain and no folder in it is a
    # link, which is seen without starting a command).
    named=$1 real=
    if [[ $named == /* && $named != *//* && $named != */./* && $named != */../* && $named != */. && $named != */.. ]]; then
        named=${named%/} && named=${named:-/} && now=$named
        while [ ! -L "$now" ] && [ "$now" != / ]; do now=${now%/*} && now=${now:-/}; done
        [ "$now" != / ] || [ -L / ] || real=$named
    fi
    if [ -z "$real" ]; then
        named=$(realpath -m -s -- "$1") real=$(realpath -m -- "$1")
    fi
    for now in "$named" "$real"; do
        [ "$now" != "$named" ] || [ "$named" != "$real" ] || [ ${#folders[@]} -eq 0 ] || break
        while :; do
            [ ! -e "$now" ] && [ ! -L "$now" ] || folders+=("$now")
            [ "$now" != / ] || break
            now=${now%/*} && now=${now:-/}
        done
    done
    # (Folders of this user's that a group or others may write are named
    # all at once, with the one chmod that mends them all.)
    local open=() first=
    for now in "${folders[@]}"; do
        st=()
        stat_of -L st "$now" || { echo "$now cannot be looked at"; return; }
        if [ "${st[uid]}" != "$EUID" ] && [ "${st[uid]}" != 0 ]; then
            echo "$now belongs to $(stat -c %U -- "$now"), who could change what is made in it"
            return
        fi
        [ "${st[type]}" = d ] || [ "${st[type]}" = l ] || { echo "$now is not a folder"; return; }
        [ "${st[type]}" = d ] && [ ! -k "$now" ] || continue
        mode=$((8#${st[perms]}))
        ((mode & 8#022)) || continue
        [ -n "$first" ] || printf -v first '%s may be written by %s (mode %o, not sticky)' "$now" "$(writers "$now" "$mode")" "$mode"
        if [ "${st[uid]}" != "$EUID" ]; then
            echo "$first"
            return
        fi
        open+=("$(quoted "$now")")
    done
    [ -n "$first" ] || return 0
    [ ${#open[@]} -lt 2 ] || first+=", and so may the folders above it that the chmod names"
    printf '%s\nchmod go-w %s\n' "$first" "${open[*]}"
}
# writers PATH MODE: who MODE (a number) lets write PATH: "every user", or
# "the group G".
writers() {
    if (($2 & 2)); then echo "every user"; else echo "the group $(stat -c %G -- "$1")"; fi
}
# need_safe_folder FOLDER DOING [ADVICE]: unless FOLDER is safe, dies
# with "will not DOING: why; mend it with chmod go-w ..." where a chmod of
# this user's folders mends it, else "will not DOING: why[; ADVICE]".
need_safe_folder() {
    local why mend
    why=$(unsafe_folder "$1")
    [ -n "$why" ] || return 0
    # (A second line is the chmod that mends it, which is all there is to do.)
    mend=${why#*$'\n'}
    [ "$mend" = "$why" ] || die "will not $2: ${why%%$'\n'*}; mend it with $mend and run it again"
    die "will not $2: $why${3:+; $3}"
}
# made_private FOLDER DOING: FOLDER made, if missing, with each folder on the
# way that is missing made by this command with mode 0700; then, once it
# exists, it must be this user's real folder, and safe as above (dies with
# "will not DOING: why" if not). Whoever made a folder on the way first,
# what counts is what is there when it is looked at.
made_private() {
    (umask 077 && mkdir -p -- "$1") 2>/dev/null
    need_safe_folder "$1" "$2"
    if [ ! -d "$1" ] || [ -L "$1" ] || [ ! -O "$1" ]; then
        die "will not $2: $1 is not a folder of $(id -un)'s"
    fi
}

# build_folder: build/, the tree that the commands keep their locks
# (build/.locks), builds, logs and Wine prefixes in, made 0700 if missing,
# else checked: this user's real folder, open to no one else (mode bits &
# 077 == 0), in a clone whose folder is safe. Looked at once per command;
# since no other user can enter it, nothing in it is looked at again. A
# build/ that breaks it is refused on one line, with the one chmod that
# mends it where one does.
build_checked=
build_folder() {
    local top=$pelno_root build=$pelno_root/build
    local -A st=()
    [ -z "$build_checked" ] || return 0
    # The clone's own files too (a clone made under umask 002 has them open
    # to its group): one who could write a script or a CMakeLists.txt there
    # would have the commands run what they wrote. One chmod mends the
    # clone, and another the folders above it, where they need it.
    local open above mend
    open=$(find "$top" -path "$top/build" -prune -o ! -type l -perm /022 -print -quit 2>/dev/null)
    if [ -n "$open" ]; then
        mend="chmod -R go-w $(quoted "$top")"
        above=$(unsafe_folder "${top%/*}")
        [ -z "$above" ] || [[ $above == *$'\n'* ]] \
            || die "will not work in this clone: $above; clone Pelno into a folder of your own that no one else may write"
        [ -z "$above" ] || mend+=" && ${above#*$'\n'}"
        stat_of -L st "$open"
        die "will not work in this clone: $open may be written by $(writers "$open" $((8#${st[perms]}))) (mode ${st[perms]#0}); mend it with $mend and run it again"
    fi
    need_safe_folder "$top" "work in this clone" "clone Pelno into a folder of your own that no one else may write"
    if [ ! -e "$build" ] && [ ! -L "$build" ]; then
        # (By its mode bits, not by "may I write it": root may write anywhere.)
        stat_of st "$top" && (( 8#${st[perms]} & 8#200 )) \
            || die "cannot make the build folder in $top: its owner, $(id -un), has taken its write permission; give it back (chmod u+w $(quoted "$top")) and build again"
        mkdir -m 0700 -- "$build" 2>/dev/null || [ -e "$build" ] || die "cannot make the build folder in $top"
    fi
    stat_of -L st "$build" || die "cannot look at $build"
    [ "${st[type]}" != l ] || die "$build is a symbolic link (to $(readlink -- "$build")); remove the link and build again"
    [ "${st[type]}" = d ] || die "$build is not a folder; remove it and build again"
    [ "${st[uid]}" = "$EUID" ] \
        || die "cannot build in $build: it belongs to $(stat -c %U -- "$build"); remove it as its owner (for example: sudo rm -rf $(quoted "$build")) and build again"
    (( (8#${st[perms]} & 8#777) == 8#700 )) \
        || die "cannot build in $build: its mode is ${st[perms]#0}, not this user's alone; make it so (chmod u=rwx,go= $(quoted "$build")) and build again"
    build_checked=1
}

# Temporary folders are made under TMPDIR (else /tmp) only when no one else
# can change it: one that another user owns or may write in is refused.
# (Each command looks for itself: what it found is remembered in a shell
# variable that no program it starts inherits, set here whatever the
# environment held.)
unset -v tmpdir_checked
tmpdir_checked=
private_tmpdir() {
    local base=${TMPDIR:-/tmp} advice="set TMPDIR to a folder of your own, or unset it for /tmp"
    [[ $base != *[[:cntrl:]]* ]] || die "TMPDIR=${base//[[:cntrl:]]/?} holds a control character (shown as ?): $advice"
    [ "$tmpdir_checked" != "$base" ] || return 0
    [[ $base == /* ]] || die "TMPDIR=$base is not an absolute path: $advice"
    [ -d "$base" ] || die "TMPDIR=$base is no folder: $advice"
    need_safe_folder "$base" "make temporary files in TMPDIR=$base" "$advice"
    tmpdir_checked=$base
}
# temp_folder VAR NAME [BASE]: sets VAR to a new folder BASE/NAME.XXXXXX
# (BASE: TMPDIR, else /tmp), checked to be this user's real folder, mode
# 0700, before anything is written in it; removed on the way out (rm, which
# never follows a link).
temp_folder() {
    # (Its locals are named so as not to hide the caller's VAR.)
    local _base=${3:-${TMPDIR:-/tmp}} _folder
    if [ -n "${3-}" ]; then
        need_safe_folder "$_base" "make a temporary folder in $_base"
    else
        private_tmpdir
    fi
    new_private_folder _folder "${_base%/}/$2.XXXXXX" "temporary folder" temp_folders
    printf -v "$1" '%s' "$_folder"
}
# new_private_folder VAR TEMPLATE WHAT [LIST]: sets VAR to a new folder that
# mktemp -d makes from TEMPLATE, and adds it to the array LIST, if given;
# then checks that it is this user's real folder, mode 0700, before
# anything is made in it. WHAT names it in an error. A signal that comes
# while it is made is acted on once VAR and LIST hold it, so that the way
# out finds it.
new_private_folder() {
    # (Its locals are named so as not to hide the caller's VAR.)
    local _made
    signal_held=1
    # (mktemp with the signals ignored: sent to the whole process group, as
    # a closing terminal sends it, one would end it between making the
    # folder and naming it, and the folder would be left, known to no one.)
    _made=$(trap '' INT TERM HUP && mktemp -d -- "$2" 2>/dev/null) || die "cannot make a $3 in ${2%/*}"
    printf -v "$1" '%s' "$_made"
    if [ -n "${4-}" ]; then
        local -n _list=$4
        _list+=("$_made")
    fi
    signal_held=
    # shellcheck disable=SC2086 # the signal and its code
    [ -z "$signal_pending" ] || on_signal $signal_pending
    local -A _st=()
    stat_of -L _st "$_made" && [ "${_st[type]}" = d ] && [ "${_st[uid]}" = "$EUID" ] && (( (8#${_st[perms]} & 8#077) == 0 )) \
        || die "the $3 $_made is not a private folder of $(id -un)'s"
}

# --- Processes.
runs() {
    local state
    state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) && [ -n "$state" ] && [ "$state" != Z ]
}

# A mark (NAME=VALUE) that a command is started with is passed on to all
# that it starts, Wine's daemons included, however they detach. It goes in
# their environment, never on a command line, where every user could read
# it and give it to a process of theirs; and only this user's own
# processes (their /proc folder is this user's) are looked at. The shell
# that asks must not have it itself. Each thread is looked at: a process
# whose first thread has ended while others run on (a Wine service, seen
# now and then) has no environment to read but in its other threads.
with_mark() { # NAME=VALUE COMMAND...
    local -x "$1"
    shift
    "$@"
}
marked_pids() {
    local own=() pid key uids
    for pid in /proc/[0-9]*; do [ ! -O "$pid" ] || own+=("$pid"/task/[0-9]*/environ); done
    [ ${#own[@]} -gt 0 ] || return 0
    # (What looks does not carry the mark, should it be asked within
    # with_mark; grep reads it from a pipe, not from its command line.)
    # /proc/PID is the process's effective user's: another user's setuid
    # program would pass for this user's, so its real user ID is read too.
    for pid in $( (unset -v "${1%%=*}"; grep -l -a -F -x -z -f <(printf '%s\n' "$1") -- "${own[@]}" 2>/dev/null) | cut -d/ -f3 | sort -u); do
        uids=
        { while read -r key uids; do [ "$key" != Uid: ] || break; done <"/proc/$pid/status"; } 2>/dev/null
        [ "${uids%%[[:space:]]*}" != "$EUID" ] || echo "$pid"
    done
}
# Returns once none is left; fails if one is still there 3 s after SIGKILL.
# (Each wait is by the clock, not a count of looks: on a busy machine one
# look through /proc may itself take a good part of a second.)
end_marked() {
    local pids signal deadline
    for signal in TERM KILL; do
        pids=$(marked_pids "$1")
        [ -n "$pids" ] || return 0
        # shellcheck disable=SC2086 # a list of process IDs
        kill "-$signal" $pids 2>/dev/null || true
        deadline=$((${EPOCHREALTIME//[!0-9]/} + 3000000))
        while ((${EPOCHREALTIME//[!0-9]/} < deadline)); do
            [ -n "$(marked_pids "$1")" ] || return 0
            sleep 0.03
        done
    done
    return 1
}
