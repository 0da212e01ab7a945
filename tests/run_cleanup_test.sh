#!/usr/bin/env bash
# The run command without a display and with an unreachable one (it says
# which, then saves the screenshot it names); interrupted with Ctrl+C while
# it makes its first prefix (130, no Pelno, no half-made prefix) and while it
# builds (130, no failure reported); in a folder named in Cyrillic and emoji
# with the POSIX locale, on a display and without one (Pelno runs, no
# ~/.wine is made); the screenshot command twice at once, into a folder
# named from the caller's, and interrupted with Ctrl+C. Each command is
# started as a terminal's foreground job with a mark that all it starts
# inherits: once it has returned, nothing marked may be left. Each Ctrl+C
# comes at a point where the command is held by a stand-in first on PATH
# (wineboot, ninja, import) until the signal comes, however fast or slow
# the machine.
#
# Its cases are independent, and CTest runs each as a test of its own
# (run_cleanup_test/CASE), side by side: display, screenshots,
# screenshot_interrupted, first_run (Ctrl+C while making the prefix and
# while building, in a fresh copy of the clone) and posix_locale.
#
#   run_cleanup_test.sh SOURCE_DIR DRIVE_EXE CASE
#   (in a Wine session, whose display some of the runs use)
set -uo pipefail
source_dir=$1 drive_exe=$2 test_case=$3
source "$(dirname "$0")/checks.sh"
[ -n "${DISPLAY:-}" ] || { echo "FAIL: no display: run me in a Wine session"; exit 1; }
session_display=$DISPLAY

temp_folder work pelno-cleanup /tmp
logs=$work
leave_no_server_folders() { wine_server_folders_go "$work"; }
on_exit leave_no_server_folders

# The command's exit code once it has ended, within SECONDS; else Ctrl+C,
# then SIGKILL, and "running".
wait_for_end() { # SECONDS
    exit_code_within "$pid" "$1"
    [ "$code" = running ] || return 0
    kill -INT -- "-$pid" 2>/dev/null
    wait_for 10 gone "$pid" || kill_group "$pid"
    wait "$pid" 2>/dev/null
}
ended() { gone "$pid"; }
ended_with() { # WHAT CODE: a check of the exit code, the log shown on a FAIL
    if [ "$code" = "$2" ]; then pass "$1: it ends with $2"; else fail "$1: it ended with $code, not $2:"; indented "$log"; fi
}
# Ctrl+C, as a terminal sends it, once the stand-in FLAG names runs.
interrupt_when_held() { # WHAT FLAG
    if wait_for 300 eval "[ -s '$2' ] || ended"; then :; fi
    if [ -s "$2" ]; then
        pass "$1: held there"
        kill -INT -- "-$pid"
    else
        fail "$1: never got there ($(ended && echo "it ended" || echo "still running after 300 s")):"; indented "$log"
    fi
}
pelno_up() { marked_program_runs "$mark" Pelno.exe; }
# One closing line names both pictures, each saved where it says.
screenshot_named() {
    local line main about
    line=$(grep '^pictures of Pelno: ' "$log")
    [[ $line =~ " in "(.*/main-dialog\.png)", its About box in "(.*/about-box\.png)$ ]] && main=${BASH_REMATCH[1]} about=${BASH_REMATCH[2]}
    if [ "$(grep -c 'main-dialog\.png' "$log")" -eq 1 ] && [ -s "${main:-/nonexistent}" ] && [ -s "${about:-/nonexistent}" ]; then
        pass "one line names both pictures, saved where it says ($line)"
    else
        fail "no one line naming both saved pictures:"; indented "$log"
    fi
}

# --- run.sh where there is no display, and where DISPLAY names one that
# cannot be reached (a stale one, say).
case_display() {
    unreachable=:1999
    while [ -e "/tmp/.X11-unix/X${unreachable#:}" ]; do unreachable=":$((${unreachable#:} + 1))"; done
    for case in "none||no display here (DISPLAY is not set)" \
                "stale|DISPLAY=$unreachable|cannot reach the display DISPLAY=$unreachable"; do
        IFS='|' read -r name display says <<<"$case"
        # shellcheck disable=SC2086 # nothing, or one VAR=VALUE word
        start_marked "run-$name" env -u DISPLAY -u WINEPREFIX $display "$source_dir/scripts/run.sh" --state "$work/run-$name"
        wait_for_end 300
        ended_with "run.sh, display $name" 0
        check "it says so: $says" grep -q -x -F "$says: running Pelno on a virtual display instead" "$log"
        screenshot_named
        nothing_left "run.sh, display $name"
    done
}

# --- Two screenshots.sh at once: both succeed, each in a session of its
# own. The first is given a folder relative to the caller's.
case_screenshots() {
    start_marked shots-a env -u DISPLAY -u WINEPREFIX -C "$work" "$source_dir/scripts/screenshots.sh" shots-a
    pid_a=$pid mark_a=$mark log_a=$log
    start_marked shots-b env -u DISPLAY -u WINEPREFIX "$source_dir/scripts/screenshots.sh" "$work/shots-b"
    wait_for_end 300
    ended_with "the second of two screenshots.sh at once" 0
    nothing_left "the second screenshots.sh"
    pid=$pid_a mark=$mark_a log=$log_a
    wait_for_end 300
    ended_with "the first" 0
    nothing_left "the first screenshots.sh"
    check "both took their pictures, the first into the folder named from its caller's (ls: $(ls "$work/shots-a" "$work/shots-b" 2>&1 | tr '\n' ' '))" \
        test -s "$work/shots-a/about-box.png" -a -s "$work/shots-b/about-box.png"
    check "none went into the clone" test ! -e "$source_dir/shots-a"
}

# --- screenshots.sh interrupted as a terminal's Ctrl+C interrupts it, while
# it takes a picture of the running Pelno.
case_screenshot_interrupted() {
    hold_command "$work/hold-import" import "$work/import.held"
    start_marked int env -u DISPLAY -u WINEPREFIX PATH="$work/hold-import:$PATH" "$source_dir/scripts/screenshots.sh" "$work/shots"
    interrupt_when_held "screenshots.sh at its picture" "$work/import.held"
    wait_for_end "$patience"
    ended_with "screenshots.sh interrupted" 130
    nothing_left "screenshots.sh after Ctrl+C"
}

# --- A copy of the clone, with no build folder, under a folder named in
# Cyrillic and emoji; HOME is a folder of the test's, so that a ~/.wine
# that Wine made would show.
clone_parent="$work/Проверка 🎲"
clone=$clone_parent/pelno
home=$work/home
mkdir -p "$clone" "$home"
tar -C "$source_dir" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$clone" -xf -
here=$clone/build/windows/wine-here

# Ctrl+C while the first run.sh there makes its Wine prefixes (the base,
# then its own), held at wineboot: 130, and no Pelno, which needs that
# prefix, ever starts.
case_first_run() {
    copy_clone
    hold_command "$work/hold-wineboot" wineboot "$work/wineboot.held"
    start_marked first-int env -u WINEPREFIX DISPLAY="$session_display" HOME="$home" PATH="$work/hold-wineboot:$PATH" "$clone/scripts/run.sh"
    interrupt_when_held "the first run.sh, making the Wine prefix" "$work/wineboot.held"
    wait_for 30 eval 'pelno_up || ended'
    if pelno_up; then fail "Pelno started after Ctrl+C"; else pass "no Pelno runs after Ctrl+C"; fi
    wait_for_end "$patience"
    ended_with "interrupted while making the prefix" 130
    # (Its locks and its Wine server's folder aside.)
    check "no half-made prefix is left to start Pelno in ($(ls -A "$here" 2>&1 | tr '\n' ' '))" \
        eval '[ -z "$(ls -A "$here" 2>/dev/null | grep -v -x -e .locks -e tmp)" ]'
    nothing_left "run.sh interrupted while making its prefix"

    # Ctrl+C while run.sh builds, held at ninja, which stops the build and ends
    # of itself ("interrupted by user"): run.sh ends with 130 all the same,
    # without reporting a failed build.
    touch "$clone"/shell/*.cpp
    hold_command "$work/hold-ninja" ninja "$work/ninja.held" 2
    start_marked build-int env -u WINEPREFIX DISPLAY="$session_display" HOME="$home" PATH="$work/hold-ninja:$PATH" "$clone/scripts/run.sh"
    interrupt_when_held "run.sh, building" "$work/ninja.held"
    wait_for_end "$patience"
    ended_with "interrupted while building" 130
    check "it reports no failure" eval '! grep failed "$log"'
    nothing_left "run.sh interrupted while building"
}

# run.sh there with LANG, LC_ALL and LANGUAGE unset (the POSIX locale), from
# the folder named in Cyrillic and emoji, on a display and without one:
# Pelno runs (Wine gets a UTF-8 locale), and the user's ~/.wine is never
# made. On the display the driver closes it; without one run.sh saves the
# screenshot.
case_posix_locale() {
    copy_clone
    for display in "$session_display" ""; do
        where=${display:+on the display $display}
        where=${where:-without a display}
        # (Without a display, with the packages' stamp gone: they are asked for
        # again, and named once, though the screenshots ask too.)
        [ -n "$display" ] || rm -f "$clone/build/install-deps.stamp"
        start_marked "posix${display:+-display}" env -u DISPLAY -u WINEPREFIX -u LANG -u LC_ALL -u LANGUAGE -C "$clone_parent" \
            ${display:+DISPLAY="$display"} HOME="$home" "$clone/scripts/run.sh"
        if [ -n "$display" ]; then
            wait_for 300 eval 'pelno_up || ended'
            if pelno_up; then
                pass "with the POSIX locale, run.sh in $clone runs Pelno $where"
                # (No window manager runs on this display: the unmanaged prefix.)
                closed=$(LC_ALL=C.UTF-8 TMPDIR=$here/tmp WINEPREFIX=$here/unmanaged wine "$drive_exe" close 2>&1)
                check "the driver pressed Close ($closed)" eval '[ -z "$closed" ]'
            else
                fail "with the POSIX locale, run.sh in $clone never ran Pelno $where ($(ended && echo "it ended" || echo "still running after 300 s")):"; indented "$log"
            fi
        fi
        wait_for_end 300
        ended_with "with the POSIX locale $where" 0
        if [ -z "$display" ]; then
            screenshot_named
            check "the packages are named once ($(grep -c '^install-deps.sh:' "$log") lines)" \
                eval '[ "$(grep -c "^install-deps.sh: all packages present" "$log")" -eq 1 ]'
        fi
        check "HOME's .wine was not made (HOME has: $(ls -A "$home" | tr '\n' ' '))" test ! -e "$home/.wine"
        nothing_left "run.sh with the POSIX locale $where"
    done
}

declare -F "case_$test_case" >/dev/null || { echo "FAIL: no case '$test_case' here"; exit 1; }
"case_$test_case"
finish
