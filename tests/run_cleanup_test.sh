#!/usr/bin/env bash
# The run command without a display, with an unreachable one, interrupted
# while it makes its first prefix and while it builds, and in a folder
# named in Cyrillic and emoji with the POSIX locale; the screenshot command
# twice at once and interrupted with Ctrl+C; every command's --help:
# nothing that they start outlives them, and nothing is written where it
# should not be. Every process a command starts inherits a mark in its
# environment, so whatever still carries it once the command has returned
# is left over. Each command's output goes to a file (a pipe would keep the
# test waiting on whatever leftover holds it) and is shown when a check
# fails.
#
#   run_cleanup_test.sh SOURCE_DIR DRIVE_EXE
#   (in a Wine session, whose display some of the runs use)
set -uo pipefail
source_dir=$1 drive_exe=$2
source "$(dirname "$0")/checks.sh"
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no display: run me in a Wine session"; exit 1; }
session_display=$DISPLAY

work=$(mktemp -d /tmp/pelno-cleanup.XXXXXX)
mark= pid= log=
trap 'wine_server_folders_go "$work"; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

# Starts COMMAND... as a terminal's foreground job, marked, output to a
# log, with no display unless DISPLAY=... comes first.
start_marked() { # NAME [DISPLAY=...] COMMAND...
    mark="PELNO_RUN_MARK=$$-$1-$RANDOM$RANDOM"
    log=$work/$1.log
    as_foreground_job env -u DISPLAY -u WINEPREFIX "$mark" "${@:2}" </dev/null >"$log" 2>&1 &
    pid=$!
}
show_log() { sed 's/^/      | /' "$log"; }
ended() { gone "$pid"; }
# Sets code to the command's exit code once it has ended, within SECONDS;
# else Ctrl+C's it (then kills it) and sets code to "running".
wait_for_end() { # SECONDS
    exit_code_within "$pid" "$1"
    [ "$code" = running ] || return 0
    kill -INT -- "-$pid" 2>/dev/null
    wait_for 10 ended || kill -KILL -- "-$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
expect_nothing_left() { # WHAT
    local left
    left=$(marked_processes "$mark")
    if [ -z "$left" ]; then
        pass "$1: nothing it started is left running"
        return
    fi
    fail "$1 left running:"
    sed 's/^/      | /' <<<"$left"
    local p
    for p in $(marked_pids "$mark"); do kill -TERM "$p" 2>/dev/null; done
    wait_for 5 eval '[ -z "$(marked_pids "$mark")" ]'
    for p in $(marked_pids "$mark"); do kill -KILL "$p" 2>/dev/null; done
}

# --- run.sh where there is no display, and where DISPLAY names one that
# cannot be reached (a stale one, say): it says which, then takes the
# screenshot and names it.
unreachable=:1999
while [ -e "/tmp/.X11-unix/X${unreachable#:}" ]; do unreachable=":$((${unreachable#:} + 1))"; done
for case in "none||no display here (DISPLAY is not set)" \
            "stale|DISPLAY=$unreachable|cannot reach the display DISPLAY=$unreachable"; do
    IFS='|' read -r name display says <<<"$case"
    start_marked "run-$name" $display "$source_dir/scripts/run.sh" --state "$work/run-$name"
    wait_for_end 300
    if [ "$code" = 0 ]; then pass "run.sh, display $name: ends with 0"; else fail "run.sh, display $name: ended with $code:"; show_log; fi
    if grep -q -x -F "$says: running Pelno on a virtual display instead" "$log"; then
        pass "it says so: $says"
    else
        fail "it does not say '$says':"; show_log
    fi
    shot=$(sed -n 's/^screenshot of the dialog: //p' "$log")
    if [ -n "$shot" ] && [ -s "$shot" ]; then pass "it saved the screenshot it names ($shot)"; else fail "no screenshot where it says: '$shot'"; show_log; fi
    expect_nothing_left "run.sh, display $name"
done

# --- Two screenshots.sh at once: both succeed, each in a session of its
# own. The first is given a folder relative to the caller's.
start_marked shots-a env -C "$work" "$source_dir/scripts/screenshots.sh" shots-a
pid_a=$pid mark_a=$mark log_a=$log
start_marked shots-b "$source_dir/scripts/screenshots.sh" "$work/shots-b"
wait_for_end 300
code_b=$code
pid=$pid_a log=$log_a
wait_for_end 300
if [ "$code" = 0 ]; then pass "the first of two screenshots.sh at once ends with 0"; else fail "the first ended with $code:"; show_log; fi
log=$work/shots-b.log
if [ "$code_b" = 0 ]; then pass "the second ends with 0"; else fail "the second ended with $code_b:"; show_log; fi
check "both took their pictures, the first into the folder named from its caller's (ls: $(ls "$work/shots-a" "$work/shots-b" 2>&1 | tr '\n' ' '))" \
    test -s "$work/shots-a/about-box.png" -a -s "$work/shots-b/about-box.png"
check "none went into the clone" test ! -e "$source_dir/shots-a"
expect_nothing_left "the second screenshots.sh"
mark=$mark_a
expect_nothing_left "the first screenshots.sh"

# --- screenshots.sh interrupted as a terminal's Ctrl+C interrupts it: SIGINT
# to its whole process group, once the Pelno.exe process runs.
start_marked int "$source_dir/scripts/screenshots.sh" "$work/shots"
pelno_up() { marked_program_runs "$mark" Pelno.exe; }
wait_for 120 eval 'pelno_up || ended'
if pelno_up; then
    pass "screenshots.sh got as far as starting Pelno"
else
    fail "screenshots.sh never started Pelno ($(ended && echo "it ended" || echo "still running after 120 s")):"
    show_log
fi
ended || kill -INT -- "-$pid"
wait_for_end 30
case $code in
    130) pass "interrupted, it ends with 130" ;;
    running) fail "screenshots.sh still ran 30 s after Ctrl+C"; show_log ;;
    *) fail "interrupted, it ended with $code, not 130:"; show_log ;;
esac
expect_nothing_left "screenshots.sh after Ctrl+C"

# --- A copy of the clone, with no build folder, under a folder named in
# Cyrillic and emoji; HOME is a folder of the test's, so that a ~/.wine
# that Wine made would show.
clone_parent="$work/Проверка 🎲"
clone=$clone_parent/pelno
home=$work/home
mkdir -p "$clone" "$home"
tar -C "$source_dir" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$clone" -xf -
here_prefix=$clone/build/windows/wine-here/prefix

# Each command's --help prints its usage and exits 0, building nothing.
for script in run.sh screenshots.sh bench.sh wine-here.sh take-screenshots.sh; do
    start_marked "help-$script" HOME="$home" "$clone/scripts/$script" --help
    wait_for_end 60
    first=$(head -n 1 "$log")
    if [ "$code" = 0 ] && [[ $first == "usage: scripts/$script"* ]]; then
        pass "$script --help prints its usage and exits 0"
    else
        fail "$script --help: exit code $code, first line '$first':"; show_log
    fi
    if [ ! -e "$clone/build" ]; then pass "$script --help built nothing"; else fail "$script --help made $clone/build:"; ls "$clone/build"; rm -rf "$clone/build"; fi
    expect_nothing_left "$script --help"
done

# Ctrl+C while the first run.sh there makes its Wine prefix (the build has
# no base prefix yet either): 130 at once, and no Pelno, which needs that
# prefix, ever starts.
start_marked first-int DISPLAY="$session_display" HOME="$home" "$clone/scripts/run.sh"
making() { grep -q "making the Wine prefix" "$log"; }
wait_for 300 eval 'making || ended'
if making; then
    pass "the first run.sh says it makes the Wine prefix"
    kill -INT -- "-$pid"
else
    fail "the first run.sh never said it makes the Wine prefix ($(ended && echo "it ended" || echo "still running after 300 s")):"; show_log
fi
wait_for 30 eval 'pelno_up || ended'
if pelno_up; then fail "Pelno started after Ctrl+C"; else pass "no Pelno runs after Ctrl+C"; fi
wait_for_end 30
case $code in
    130) pass "interrupted while making the prefix, it ends with 130" ;;
    running) fail "run.sh still ran 30 s after Ctrl+C"; show_log ;;
    *) fail "interrupted while making the prefix, it ended with $code, not 130:"; show_log ;;
esac
check "no half-made prefix is left to start Pelno in ($here_prefix)" test ! -e "$here_prefix"
expect_nothing_left "run.sh interrupted while making its prefix"

# Ctrl+C while run.sh builds: ninja stops the build and ends of itself
# ("interrupted by user"), and run.sh ends with 130 all the same, without
# reporting a failed build.
touch "$clone"/shell/*.cpp
start_marked build-int DISPLAY="$session_display" HOME="$home" "$clone/scripts/run.sh"
building() { pgrep -g "$pid" -x ninja >/dev/null; }
wait_for 120 eval 'building || ended'
if building; then
    kill -INT -- "-$pid"
else
    fail "run.sh never built after its sources changed ($(ended && echo "it ended" || echo "still running after 120 s")):"; show_log
fi
wait_for_end 30
if [ "$code" = 130 ] && ! grep -q failed "$log"; then
    pass "interrupted while building, it ends with 130 and reports no failure"
else
    fail "interrupted while building, it ended with $code:"; show_log
fi
expect_nothing_left "run.sh interrupted while building"

# run.sh there with LANG, LC_ALL and LANGUAGE unset (the POSIX locale), from
# the folder named in Cyrillic and emoji, on a display and without one:
# Pelno runs (Wine gets a UTF-8 locale), and the user's ~/.wine is never
# made. On the display the driver closes it; without one run.sh saves the
# screenshot.
for display in "$session_display" ""; do
    where=${display:+on the display $display}
    where=${where:-without a display}
    start_marked "posix${display:+-display}" ${display:+DISPLAY="$display"} HOME="$home" \
        env -u LANG -u LC_ALL -u LANGUAGE -C "$clone_parent" "$clone/scripts/run.sh"
    if [ -n "$display" ]; then
        wait_for 300 eval 'pelno_up || ended'
        if pelno_up; then
            pass "with the POSIX locale, run.sh in $clone runs Pelno $where"
            closed=$(LC_ALL=C.UTF-8 WINEPREFIX=$here_prefix wine "$drive_exe" close 2>&1)
            check "the driver pressed Close ($closed)" eval '[ -z "$closed" ]'
        else
            fail "with the POSIX locale, run.sh in $clone never ran Pelno $where ($(ended && echo "it ended" || echo "still running after 300 s")):"; show_log
        fi
    fi
    wait_for_end 300
    if [ "$code" = 0 ]; then pass "with the POSIX locale $where, it ends with 0"; else fail "with the POSIX locale $where, it ended with $code, not 0:"; show_log; fi
    if [ -z "$display" ]; then
        shot=$(sed -n 's/^screenshot of the dialog: //p' "$log")
        if [ -n "$shot" ] && [ -s "$shot" ]; then pass "it saved the screenshot it names ($shot)"; else fail "no screenshot where it says: '$shot'"; show_log; fi
    fi
    check "HOME's .wine was not made (HOME has: $(ls -A "$home" | tr '\n' ' '))" test ! -e "$home/.wine"
    expect_nothing_left "run.sh with the POSIX locale $where"
done

finish
