#!/usr/bin/env bash
# The test command (scripts/test.sh) interrupted during the Windows tests:
# with Ctrl+C, as a terminal sends it to its foreground job (int), with
# SIGTERM or SIGHUP sent to it alone (term, hup), and with SIGTERM or SIGHUP
# sent to its whole process group, as a closing terminal or a service
# manager sends them (term_group, hup_group). It is held there, not
# timed: with stand-ins first on PATH, each Windows program that a test
# starts waits at "wine", other_user_test waits at its first command as
# the throwaway user (setpriv), once that user exists, and shellcheck_test
# at shellcheck. Once all are held, the signal comes. (What it runs was
# built before: the test's own build has ended.) When test.sh has
# returned, at that moment: its exit code is the signal's, its TMPDIR (an
# empty folder of the test's) is empty again, nothing that it started
# still runs (all of it inherits the test's mark), and the account that
# the run made for its test is gone.
#
#   interrupted_run_test.sh SOURCE_DIR [NAME...] CASE
#   (the NAMEs: the tests that test.sh runs, all when none is given; CASE:
#   int, term, hup, term_group or hup_group)
set -uo pipefail
source_dir=$1 test_case=${*: -1}
names=("${@:2:$# - 2}")
source "$(dirname "$0")/checks.sh"
# Each case: the signal, whom it is sent to, test.sh's exit code.
case $test_case in
    int) signal=INT to=group code_expected=130 ;;
    term) signal=TERM to=alone code_expected=143 ;;
    hup) signal=HUP to=alone code_expected=129 ;;
    term_group) signal=TERM to=group code_expected=143 ;;
    hup_group) signal=HUP to=group code_expected=129 ;;
    *) echo "FAIL: no case '$test_case' here"; exit 1 ;;
esac

temp_folder work pelno-interrupted-run /tmp
logs=$work
tmp=$work/tmp
mkdir -m 0700 "$tmp"
# The builds are this run's own, done before its tests: the interrupted run
# finds nothing to build in the clone's build folders (a stand-in for ninja
# says so), and so it makes no release again while other tests read this
# one. A preset that was never configured is configured by the real ninja
# (its version, its compiler checks), and then has nothing to build either.
mkdir "$work/hold"
printf '#!/bin/bash\n[ "${1-}" = -C ] && [[ ${2-} == %q/build/* ]] || exec %q "$@"\necho "ninja: no work to do."\n' \
    "$source_dir" "$(command -v ninja)" >"$work/hold/ninja"
chmod +x "$work/hold/ninja"
hold_command "$work/hold" wine "$work/wine.held"
# (Only a test's own Windows program, in a Wine session of its own:
# other_user_test also starts Pelno through the run command's prefix, on
# no display, which ends at once and is no test program to hold.)
sed -i "2i [[ \${TMPDIR-} == */pelno-session.*/tmp ]] || exec $(printf %q "$(command -v wine)") \"\$@\"" "$work/hold/wine"
hold_command "$work/hold" setpriv "$work/setpriv.held"
hold_command "$work/hold" shellcheck "$work/shellcheck.held"
held() { [ -s "$work/wine.held" ] && [ -s "$work/shellcheck.held" ] && { [ "$EUID" -ne 0 ] || [ -s "$work/setpriv.held" ]; }; }

# (A mark of its own name, besides start_marked's: the tests in the run
# mark what they start with start_marked's name, which hides that one.)
run_mark=PELNO_INTERRUPTED_RUN=$$-$RANDOM$RANDOM
start_marked run env "$run_mark" TMPDIR="$tmp" PATH="$work/hold:$PATH" "$source_dir/scripts/test.sh" "${names[@]}"
mark=$run_mark
wait_for 300 eval 'held || gone "$pid"'
if held; then
    pass "test.sh is held at a Windows program's start$([ "$EUID" -ne 0 ] || echo " and at the other user's first command")"
else
    fail "test.sh never got there ($(gone "$pid" && echo "it ended" || echo "still running after 300 s")):"
    indented "$log"
fi
# The accounts that the run has made: pelno-tPID-..., PID a process of its.
accounts=
for account in $(getent passwd | cut -d: -f1 | grep '^pelno-t[0-9]*-'); do
    owner=${account#pelno-t} && owner=${owner%%-*}
    [[ $'\n'$(marked_pids "$mark")$'\n' != *$'\n'"$owner"$'\n'* ]] || accounts+="$account "
done
if [ "$EUID" -eq 0 ]; then
    check "the run has made an account for its test, by now: ${accounts:-none}" test -n "$accounts"
fi

# (The group is the one that start_marked made, led by test.sh.)
target=$pid
[ "$to" = alone ] || target=-$pid
if kill "-$signal" -- "$target"; then
    pass "SIG$signal sent to $([ "$to" = alone ] && echo "test.sh alone" || echo "its whole process group")"
else
    fail "kill -$signal -- $target failed"
fi
exit_code_within "$pid" 600
# (At once, before anything else looks.)
tmp_left=$(cd "$tmp" && find . -mindepth 1 -maxdepth 2 | head -n 20)
accounts_left=
for account in $accounts; do
    ! getent passwd "$account" >/dev/null || accounts_left+="$account "
done
if [ "$code" = "$code_expected" ]; then
    pass "test.sh ends with $code_expected"
else
    fail "test.sh ended with $code, not $code_expected:"
    indented "$log"
fi
if [ -z "$tmp_left" ]; then pass "its TMPDIR is empty when it returns"; else fail "its TMPDIR holds, when it returns:"; indented <<<"$tmp_left"; fi
nothing_left "the interrupted test.sh"
if [ -z "$accounts_left" ]; then
    pass "no account of its is left${accounts:+ ($accounts)}"
else
    fail "the accounts that it made are left: $accounts_left"
    for account in $accounts_left; do userdel "$account" 2>/dev/null; done
fi
finish
