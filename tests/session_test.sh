#!/usr/bin/env bash
# The Wine session command (scripts/wine-session.sh) from the outside: the
# command's exit code passed on; Ctrl+C, SIGTERM and SIGKILL while a Windows
# program runs; after each, nothing that the session started is left (every
# process it starts inherits the test's mark) and TMPDIR, an empty folder of
# the test's, is empty again. Its display refuses a client without the
# cookie; --wm gives a window manager; two sessions at once get their own
# display and prefix; callers arriving together make the base prefix once,
# and a session writes nothing into it; a Windows program in a folder named
# in Cyrillic, CJK and emoji runs with no locale set; the display's cookie
# is on no command line that any user may read.
#
# Its cases are independent, and CTest runs each as a test of its own
# (session_test/CASE), side by side: exit_codes, signals, display, two_at_once,
# base_prefix, no_locale and cookie.
#
#   session_test.sh SOURCE_DIR BUILD_DIR PELNO_EXE EXIT_WITH_EXE DRIVING_TEST_EXE CASE
set -uo pipefail
source_dir=$1 build=$2 pelno=$3 exit_with=$4 driving_test=$5 test_case=$6
source "$(dirname "$0")/checks.sh"
session_command=$source_dir/scripts/wine-session.sh

# (In /tmp: the sessions' Wine sockets are made in it, and their paths must
# stay short.)
temp_folder work pelno-session-test /tmp
logs=$work tmp=$work/tmp home=$work/home
mkdir "$tmp" "$home"

# Starts a session as a terminal's foreground job, marked, with TMPDIR and
# HOME folders of the test's.
start_session() { # NAME SESSION_ARGUMENT...
    start_marked "$1" TMPDIR="$tmp" HOME="$home" "$session_command" "${@:2}"
}
tmp_is_empty() { [ -z "$(ls -A "$tmp")" ]; }
nothing_marked() { [ -z "$(marked_pids "$mark")" ]; }
# Nothing left, seen as soon as the session returned (or within SECONDS);
# what is left is shown, then ended.
expect_clean() { # WHAT [SECONDS]
    local seconds=${2:-0}
    if [ "$seconds" -gt 0 ]; then wait_for "$seconds" nothing_marked; fi
    nothing_left "$1"
    if [ "$seconds" -gt 0 ]; then wait_for "$seconds" tmp_is_empty; fi
    if tmp_is_empty; then
        pass "$1: TMPDIR is empty again"
    else
        fail "$1 left in TMPDIR:"
        (cd "$tmp" && find . -maxdepth 3) | indented
        rm -rf "${tmp:?}"/* "$tmp"/.[!.]* 2>/dev/null
    fi
}

# --- The command's exit code, passed on, and nothing left afterwards; also
# when the command leaves a job behind that would start Wine later.
case_exit_codes() {
    for case in "true|0|true" \
                "shell-3|3|bash -c 'exit 3'" \
                "windows-0|0|wine '$exit_with' 0" \
                "windows-3|3|wine '$exit_with' 3" \
                "left-job|0|bash -c '(sleep 20; wine \"$exit_with\" 0) & exit 0'"; do
        IFS='|' read -r name expected command <<<"$case"
        start_session "code-$name" "$build" bash -c "$command"
        exit_code_within "$pid" 120
        if [ "$code" = "$expected" ]; then
            pass "$name: the session returns the command's exit code $expected"
        else
            fail "$name: the session's exit code is $code, not $expected"
            indented "$log"
        fi
        expect_clean "$name"
    done
}

# --- Ctrl+C, SIGTERM and SIGHUP while a Windows program runs: the session's
# own code for the signal; and SIGKILL, after which the session's guard ends
# the rest, so that the next session runs as usual.
case_signals() {
    for case in "INT|130" "TERM|143" "HUP|129" "KILL|137"; do
        IFS='|' read -r signal expected <<<"$case"
        start_session "signal-$signal" "$build" wine "$pelno"
        if ! wait_for 120 marked_program_runs "$mark" Pelno.exe; then
            fail "SIG$signal: Pelno did not start in the session"
            indented "$log"
        fi
        kill "-$signal" "$pid"
        exit_code_within "$pid" "$patience"
        if [ "$code" = "$expected" ]; then
            pass "SIG$signal while Pelno runs: the session ends with $expected"
        else
            fail "SIG$signal while Pelno runs: the session's exit code is $code, not $expected"
            indented "$log"
        fi
        if [ "$signal" = KILL ]; then
            expect_clean "SIGKILL: the session's guard" "$patience"
        else
            expect_clean "SIG$signal"
        fi
    done
    start_session after-kill "$build" wine "$exit_with" 3
    exit_code_within "$pid" 120
    check "a session after a killed one runs a Windows program (exit code 3): $code" [ "$code" = 3 ]
    expect_clean "the session after a killed one"
}

# --- The display: only a client with the session's cookie gets in; --wm
# gives a running window manager, and without it there is none.
case_display() {
    probe='echo "display=$DISPLAY"
    XAUTHORITY=/dev/null xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && echo "no-cookie: accepted" || echo "no-cookie: refused"
    xdpyinfo >/dev/null 2>&1 && echo "cookie: accepted" || echo "cookie: refused"
    id=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n "s/.*window id # \(0x[0-9a-fA-F]*\).*/\1/p")
    [ -n "$id" ] && xprop -id "$id" -notype _NET_SUPPORTING_WM_NAME _NET_WM_NAME >/dev/null 2>&1 && echo "wm: yes" || echo "wm: no"'
    for case in "plain||no" "wm|--wm|yes"; do
        IFS='|' read -r name option wm <<<"$case"
        # shellcheck disable=SC2086 # nothing, or one option
        start_session "display-$name" $option "$build" bash -c "$probe"
        exit_code_within "$pid" 120
        seen=$(tr '\n' ' ' <"$log")
        check "$name: the display refuses a client without the cookie: $seen" grep -qx "no-cookie: refused" "$log"
        check "$name: the display accepts one with it: $seen" grep -qx "cookie: accepted" "$log"
        check "$name: a window manager runs: $wm ($seen)" grep -qx "wm: $wm" "$log"
        check "$name: the session ends with 0 ($code)" [ "$code" = 0 ]
        check "$name: nothing is written into HOME's cache ($(find "$home/.cache" 2>/dev/null | tr '\n' ' '))" test ! -e "$home/.cache"
        expect_clean "display-$name"
    done
}

# --- Two sessions at once, each waiting until the other runs: their own
# display and prefix.
case_two_at_once() {
    both='echo "$DISPLAY $WINEPREFIX" >"$0.$1"; for _ in $(seq 2400); do [ -s "$0.$2" ] && exit 0; sleep 0.05; done; exit 1'
    start_session twin-a "$build" bash -c "$both" "$work/twin" a b
    a=$pid a_mark=$mark
    start_session twin-b "$build" bash -c "$both" "$work/twin" b a
    exit_code_within "$a" 120
    a_code=$code
    exit_code_within "$pid" 120
    check "two sessions at once both end with 0 ($a_code, $code)" [ "$a_code" = 0 ] && [ "$code" = 0 ]
    read -r a_display a_prefix <"$work/twin.a"
    read -r b_display b_prefix <"$work/twin.b"
    check "two sessions at once have different displays ($a_display, $b_display)" [ "$a_display" != "$b_display" ]
    check "and different prefixes ($a_prefix, $b_prefix)" [ "$a_prefix" != "$b_prefix" ]
    expect_clean "twin-b"
    mark=$a_mark
    expect_clean "twin-a"
}

# --- The base prefix of a new build folder, with three sessions arriving
# while it is locked (as while one makes it): each says that it waits, one
# makes it, all three run, and HOME (a new folder) is still empty. Then a session that writes win.ini (as a
# program's WriteProfileString does, in place) and drives Pelno (a test
# program of its own) changes no file of the base: no link was written.
case_base_prefix() {
    fresh=$work/fresh-build
    mkdir "$fresh"
    with_lock "$fresh/.locks/wine-base" "nothing"
    callers=()
    for n in 1 2 3; do
        start_session "base-$n" "$fresh" wine "$exit_with" 0
        callers+=("$pid")
    done
    says_waiting() { [ "$(grep -l "waiting for another command making the Wine prefix" "$work"/base-[123].log | wc -l)" -eq 3 ]; }
    check "three callers of a locked base each say that they wait" wait_for "$patience" says_waiting
    unlock "$fresh/.locks/wine-base"
    codes=
    for p in "${callers[@]}"; do exit_code_within "$p" 180; codes+="$code "; done
    check "all three run once the base is made (exit codes $codes)" [ "$codes" = "0 0 0 " ]
    made=$(cat "$work"/base-[123].log | grep -c ": making the Wine prefix")
    check "the base is made once, not $made times" [ "$made" -eq 1 ]
    # (Wine's menu builder, left on, would add ~/.config/menus and
    # ~/.local/share/applications entries for the new prefix.)
    home_is_empty() { [ -z "$(cd "$home" && find . -mindepth 1 | head -n 20 | tee /dev/stderr)" ]; }
    check "making it leaves nothing in HOME" home_is_empty
    snapshot() { (cd "$fresh/wine-base" && find . -printf '%i %s %T@ %p\n' | sort -k4); }
    snapshot >"$work/base.before"
    # shellcheck disable=SC2016 # the code is for the session's shell
    start_session base-kept "$fresh" bash -c 'wine cmd /c "echo [pelno]>>C:\windows\win.ini" &&
        wine cmd /c "type C:\windows\win.ini" | tr -d "\r" | grep -qx "\[pelno\]" && wine "$0"' "$driving_test"
    exit_code_within "$pid" 120
    check "in that session win.ini was written and the test program passed (exit code $code)" [ "$code" = 0 ]
    snapshot >"$work/base.after"
    check "a session that runs Windows programs leaves the base as it was" diff "$work/base.before" "$work/base.after"
    expect_clean "base-kept"
}

# --- No locale at all, and a Windows program in a folder named in
# Cyrillic, CJK and emoji.
case_no_locale() {
    named="$work/Проверка 测试 ✓ 🎲"
    mkdir "$named"
    cp "$exit_with" "$named/"
    mark="PELNO_SESSION_TEST=$$-locale"
    log=$work/locale.log
    code=0
    env -u LANG -u LC_ALL -u LANGUAGE -u LC_CTYPE "$mark" TMPDIR="$tmp" \
        "$session_command" "$build" wine "$named/${exit_with##*/}" 3 </dev/null >"$log" 2>&1 || code=$?
    if [ "$code" = 3 ]; then
        pass "with no locale set, a Windows program in '$named' runs (exit code 3)"
    else
        fail "with no locale set, a Windows program in '$named' gives $code, not 3"
        indented "$log"
    fi
    expect_clean "the session with no locale"
}

# --- No command that a session runs gets the display's cookie among its
# arguments, which every local user may read (/proc/PID/cmdline): each
# command looked up on PATH is recorded, and the cookie that the session's
# client file holds is looked for among them.
case_cookie() {
    recording_path "$work/recording" "$work/arguments"
    start_marked cookie TMPDIR="$tmp" HOME="$home" PATH="$work/recording:$PATH" "$session_command" --wm "$build" \
        bash -c 'xauth list | awk "{ print \$3 }" >"$0"' "$work/cookie"
    exit_code_within "$pid" 120
    cookie=$(cat "$work/cookie" 2>/dev/null)
    check "a session with a window manager ends with 0 ($code) and its client has a cookie (${#cookie} hex digits)" \
        eval '[ "$code" = 0 ] && [[ $cookie =~ ^[0-9a-f]{32}$ ]] || { indented "$log"; false; }'
    check "the session ran xauth ($(grep -a -c '^xauth' "$work/arguments") times) and Xvfb" \
        eval 'grep -a -q "^xauth" "$work/arguments" && grep -a -q "^Xvfb" "$work/arguments"'
    check "the cookie is among no command's arguments ($(grep -c '' "$work/arguments") commands recorded)" \
        eval '[ -n "$cookie" ] && ! grep -a -F "$cookie" "$work/arguments" | tr "\0" " "'
    expect_clean "the recorded session"
}

declare -F "case_$test_case" >/dev/null || { echo "FAIL: no case '$test_case' here"; exit 1; }
"case_$test_case"
finish
