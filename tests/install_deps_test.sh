#!/usr/bin/env bash
# install-deps.sh for a user who is not root, with wine and xvfb missing:
# before sudo may ask for a password, it names each missing package and
# what it is for; where there is no terminal for the password it stops
# with the one command for an administrator. On a system without the i386
# architecture, that command adds it first; and root adds it, then
# installs. dpkg, apt-get, id and sudo are stand-ins on PATH (FOREIGN the
# foreign architectures dpkg reports, UID the user's), so nothing is
# installed or asked of the real sudo.
#
#   install_deps_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
source "$(dirname "$0")/checks.sh"

temp_folder work pelno-deps-test
stubs=$work/bin
mkdir "$stubs"
export STUB_LOG=$work/stubs.log
# Every package but wine and xvfb installed.
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/bash
shift 2
for p in "$@"; do
    case $p in wine|xvfb) ;; *:*) echo "$p=ii " ;; *) echo "$p:amd64=ii " ;; esac
done
STUB
cat >"$stubs/dpkg" <<'STUB'
#!/bin/bash
case $1 in
    --print-architecture) echo amd64 ;;
    --print-foreign-architectures) echo "${FOREIGN-i386}" ;;
    *) echo "dpkg $*" >>"$STUB_LOG" ;;
esac
STUB
cat >"$stubs/apt-get" <<'STUB'
#!/bin/bash
echo "apt-get $*" >>"$STUB_LOG"
STUB
cat >"$stubs/id" <<'STUB'
#!/bin/bash
case $1 in -u) echo "${UID_OF_TEST-1000}" ;; -un) echo tester ;; *) echo "uid=${UID_OF_TEST-1000}(tester)" ;; esac
STUB
# sudo: "-n true" (may it run without asking?) says no; "-v" is where the
# real one asks for the password: the stand-in says so and refuses.
cat >"$stubs/sudo" <<'STUB'
#!/bin/bash
case $1 in -n) exit 1 ;; -v) echo "SUDO ASKS FOR THE PASSWORD" >&2; exit 1 ;; esac
echo "sudo ran $*" >&2; exit 1
STUB
chmod +x "$stubs"/*

# At a terminal (script(1) gives one): the missing packages and why, then
# sudo's question.
script -qec "env PATH='$stubs:$PATH' '$source_dir/scripts/install-deps.sh'" /dev/null </dev/null >"$work/tty.out" 2>&1
tr -d '\r' <"$work/tty.out" >"$work/tty.log"
line_of() { grep -n -m1 -F -- "$1" "$work/tty.log" | cut -d: -f1; }
wine_line=$(line_of "missing: wine (for running Pelno and its tests)")
xvfb_line=$(line_of "missing: xvfb (for the tests' virtual displays)")
sudo_line=$(line_of "SUDO ASKS FOR THE PASSWORD")
seen() { indented "$work/tty.log"; }
if [ -n "$wine_line" ] && [ -n "$xvfb_line" ] && [ -n "$sudo_line" ] &&
   [ "$wine_line" -lt "$sudo_line" ] && [ "$xvfb_line" -lt "$sudo_line" ]; then
    pass "at a terminal, each missing package and why it is needed come before sudo asks for a password"
else
    fail "at a terminal, the missing packages and why are not all named before sudo asks (lines $wine_line, $xvfb_line, $sudo_line):"
    seen
fi
check "only the missing ones are named: $(grep -c '^install-deps.sh: missing:' "$work/tty.log") lines" [ "$(grep -c '^install-deps.sh: missing:' "$work/tty.log")" -eq 2 ]
check "sudo is not run to install anything once it refused" eval '! grep -q "sudo ran" "$work/tty.log"'

# With no terminal: the same lines, and the administrator's command.
code=0
env PATH="$stubs:$PATH" setsid "$source_dir/scripts/install-deps.sh" </dev/null >"$work/none.log" 2>&1 || code=$?
check "with no terminal it stops with 1 ($code)" [ "$code" -eq 1 ]
check "with no terminal it names the missing packages and why" grep -qF "missing: wine (for running Pelno and its tests)" "$work/none.log"
check "and the command an administrator runs" \
    grep -qF "ask an administrator to run, as root: apt-get update && apt-get install --no-install-recommends wine xvfb" "$work/none.log"
check "and never asks sudo for a password" eval '! grep -q "SUDO ASKS" "$work/none.log"'
[ "$failures" -eq 0 ] || { echo "its output with no terminal:"; indented "$work/none.log"; }

# A system without the i386 architecture: the administrator's command adds
# it first, and root adds it before it installs.
code=0
env PATH="$stubs:$PATH" FOREIGN= setsid "$source_dir/scripts/install-deps.sh" </dev/null >"$work/no-i386.log" 2>&1 || code=$?
check "without i386 it says so, and stops with 1 ($code)" \
    eval '[ "$code" -eq 1 ] && grep -q -x -F "install-deps.sh: missing: the i386 architecture (for 32-bit Wine)" "$work/no-i386.log" || { indented "$work/no-i386.log"; false; }'
check "the administrator's command adds i386 first" \
    grep -q -F "ask an administrator to run, as root: dpkg --add-architecture i386 && apt-get update && apt-get install --no-install-recommends wine xvfb" "$work/no-i386.log"
: >"$STUB_LOG"
code=0
env PATH="$stubs:$PATH" FOREIGN= UID_OF_TEST=0 "$source_dir/scripts/install-deps.sh" </dev/null >"$work/root.log" 2>&1 || code=$?
check "as root it adds i386, then updates and installs (exit code $code): $(paste -sd ';' "$STUB_LOG")" \
    eval '[ "$code" -eq 0 ] && [ "$(sed "s/ .*//; s/^dpkg/dpkg/" "$STUB_LOG" | paste -sd " ")" = "dpkg apt-get apt-get" ] \
          && grep -q -x "dpkg --add-architecture i386" "$STUB_LOG" && grep -q "^apt-get .*install .*wine xvfb$" "$STUB_LOG" || { indented "$work/root.log"; false; }'
finish
