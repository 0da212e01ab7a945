#!/usr/bin/env bash
# The build command in copies of the sources (git ls-files) in oddly named
# folders: where the name can be built in, Pelno and what its release takes are built,
# the build is then up to date, and no part of the name is ever run (a name
# that runs "touch MARK" leaves no MARK anywhere); where CMake or Ninja
# cannot take it, the command refuses at once, with one line naming the
# characters. Then, in a built copy: a version bump reaches the rebuilt
# Pelno.exe's version resource and the release's name, and a bump of the
# text alone stops configure, naming both versions; a build tree with
# a subfolder that is not this user's to write, a file in it that others
# or a group not the user's alone may write, or a build/ or build/windows
# that is a link, is refused with one line before anything is written in
# it; a clone under a folder that every user may write, two levels up, is
# refused with one line, nothing made; a clone that its owner made
# read-only, or a build tree that others may write, is refused with advice
# that works as given, in one step; logs standing as links are replaced,
# never written through; a second build in a folder waits for the first; a
# build and a test run sent SIGHUP while they build (held at ninja, whose
# stand-in leaves a compiler's temporary file, as gcc's lto-wrapper does on
# SIGHUP) end with 129 and leave nothing in TMPDIR, and a build whose
# temporary folder was swapped for a link meanwhile removes the link and
# leaves what it named; and the build's own wrong arguments (no preset, an
# unknown one, a target that looks like an option) are refused with the
# usage, nothing made.
#
#   build_test.sh SOURCE_DIR RC_COMPILER
set -uo pipefail
source_dir=$1 rc=$2
source "$(dirname "$0")/checks.sh"

temp_folder work pelno-build-test
logs=$work
# (Some of its folders are made read-only below.)
writable_again() { chmod -R u+w "$work" 2>/dev/null; }
on_exit writable_again
cd "$work" || exit 1

# copy FOLDER: the sources, as git lists them, into FOLDER/clone.
copy() {
    mkdir -p "$1/clone" &&
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf -) | tar -xf - -C "$1/clone"
}
# build CLONE TARGETS...: scripts/build.sh windows there; its stderr in
# CLONE.err, its exit code in $code.
build() {
    local clone=$1
    shift
    code=0
    (cd "$clone" && scripts/build.sh windows "$@") >"$clone.out" 2>"$clone.err" || code=$?
}
# version_of EXE: the ProductVersion of its version resource.
version_of() {
    (cd "$(dirname "$1")" && "$rc" -i "$(basename "$1")" -O rc) 2>&1 | sed -n 's/^ *VALUE "ProductVersion", "\(.*\)"$/\1/p'
}
header_version() { sed -n 's/^#define PELNO_VERSION "\(.*\)"$/\1/p' "$1/res/version.h"; }
# saw FILE: what a command printed, for a failed check.
saw() { indented "$1"; }
lines() { grep -c '' "$1"; }

# Folder names, each with what the build must do there: "builds", or
# "refuses C..." with the characters its one line must name.
names=(
    'a$(touch MARK)b => builds'
    'a b  c => builds'
    'Проверка 测试 ✓ 🎲 => builds'
    '-x (1) [2] {3} %4 !5 ~6 =7 ,8 @9 +0 $HOME => builds'
    'a`touch MARK`b => refuses `'
    'a&touch MARK&b => refuses &'
    "it's here => refuses '"
    'a*b?c^d => refuses * ? ^'
    'a;touch MARK;b => refuses ;'
    'say "hi" => refuses "'
    'a|b #c => refuses | #'
    'a<b> => refuses < >'
)
built=()
i=0
for entry in "${names[@]}"; do
    i=$((i + 1))
    name=${entry% => *} want=${entry##* => }
    clone=$work/$i/$name/clone
    if ! copy "$work/$i/$name"; then
        fail "cannot copy the sources into $clone"
        continue
    fi
    build "$clone" Pelno
    if [ "$want" = builds ]; then
        exe=$clone/build/windows/bin/Pelno.exe
        if [ "$code" -eq 0 ] && [ -f "$exe" ]; then
            pass "built in '$name'"
            built+=("$clone")
            # Ninja reads the compiler's dependency files: a path it misreads
            # there leaves a build that is never up to date.
            again=$(ninja -C "$clone/build/windows" -n Pelno 2>&1 | tail -n 1)
            [ "$again" = "ninja: no work to do." ] && pass "  and it is up to date: $again" ||
                fail "  it is not up to date after building: ninja would do '$again'"
            version=$(version_of "$exe")
            [ -n "$version" ] && [ "$version" = "$(header_version "$clone")" ] &&
                pass "  its Pelno.exe carries version $version" ||
                fail "  its Pelno.exe's version is '$version', the header's '$(header_version "$clone")'"
            released=$(sed -n 's/^version=//p' "$clone/build/windows/release/inputs" 2>/dev/null)
            [ "$released" = "$(header_version "$clone")" ] && pass "  and its release is of version $released" ||
                fail "  its release/inputs gives the version '$released'"
        else
            fail "the build in '$name' ended with $code"
            saw "$clone.err"
        fi
    else
        odd=${want#refuses }
        missing=
        read -r -a chars <<<"$odd"
        for c in "${chars[@]}"; do grep -q -F -e "'$c'" -e "\"$c\"" "$clone.err" || missing+=" $c"; done
        if [ "$code" -ne 0 ] && [ "$(lines "$clone.err")" -eq 1 ] && [ -z "$missing" ] && [ ! -e "$clone/build" ]; then
            pass "refused '$name' at once, with one line naming $odd"
        else
            fail "in '$name': exit code $code, $(lines "$clone.err") line(s) on stderr$([ -n "$missing" ] && echo ", not naming$missing"), build/ $([ -e "$clone/build" ] && echo made || echo not made)"
            saw "$clone.err"
        fi
    fi
done
marks=$(find "$work" -name MARK)
[ -z "$marks" ] && pass "no part of a folder name was run: no MARK anywhere" || fail "a folder name was run: $marks"

[ ${#built[@]} -gt 0 ] || { fail "no copy was built; nothing else to check"; finish; exit; }
clone=${built[0]}

# A version bump in a tree built before: CMake configures again (the
# release's name) and the resource is compiled again (Pelno.exe's version).
old_version=$(header_version "$clone")
new_version=7.3bump
sed -i -e "s/^#define PELNO_VERSION \".*\"/#define PELNO_VERSION \"$new_version\"/" \
       -e 's/^#define PELNO_VERSION_MAJOR .*/#define PELNO_VERSION_MAJOR 7/' \
       -e 's/^#define PELNO_VERSION_MINOR .*/#define PELNO_VERSION_MINOR 3/' "$clone/res/version.h"
check "the header now says $new_version (was $old_version)" grep -F "\"$new_version\"" "$clone/res/version.h"
build "$clone" Pelno
if [ "$code" -eq 0 ]; then
    version=$(version_of "$clone/build/windows/bin/Pelno.exe")
    [ "$version" = "$new_version" ] && pass "the rebuilt Pelno.exe carries $new_version" ||
        fail "the rebuilt Pelno.exe carries '$version', not $new_version"
    released=$(sed -n 's/^version=//p' "$clone/build/windows/release/inputs")
    [ "$released" = "$new_version" ] && pass "the release is named for it: version $released" ||
        fail "the release's version, as release/inputs gives it: '$released'"
else
    fail "rebuilding after the bump ended with $code"
    saw "$clone.err"
fi

# A build tree that is not this user's to write is refused before anything
# is written in it: judged by owner and mode, so that it holds for root too,
# who may write everything.
moved=
snapshot() { find -H "$clone/build" ${moved:+"$moved"} -printf '%p %y %s %T@\n' | sort; }
refused() { # WHAT: the last build was refused with one line naming NAMED, nothing written
    local what=$1 named=$2
    if [ "$code" -ne 0 ] && [ "$(lines "$clone.err")" -eq 1 ] && grep -q -F "$named" "$clone.err" &&
       [ "$(snapshot)" = "$before" ]; then
        pass "$what: refused with one line naming it, nothing written"
        sed 's/^/      > /' "$clone.err"
    else
        fail "$what: exit code $code, $(lines "$clone.err") line(s) on stderr, build/ $([ "$(snapshot)" = "$before" ] && echo unchanged || echo changed)"
        saw "$clone.err"
    fi
}
sub=$clone/build/windows/shell
chmod u-w "$sub"
touch "$clone/shell/main.cpp"
before=$(snapshot)
build "$clone" Pelno
refused "a subfolder of build/windows without its owner's write permission" "$sub"
chmod u+w "$sub"
if [ "$(id -u)" -eq 0 ]; then
    chown 65534 "$sub"
    before=$(snapshot)
    build "$clone" Pelno
    refused "a subfolder of build/windows owned by another user" "$sub"
    chown "$(id -u)" "$sub"
else
    echo "skip: a subfolder owned by another user (only root can give one away)"
fi
for link in build build/windows; do
    moved=$work/moved
    mv "$clone/$link" "$moved" && ln -s "$moved" "$clone/$link"
    before=$(snapshot)
    build "$clone" Pelno
    refused "$link as a symbolic link" "$clone/$link"
    rm "$clone/$link" && mv "$moved" "$clone/$link"
    moved=
done

# A file of the build tree that others, or a group that is not this user's
# alone, may write: a member could change what the build runs, in place.
ninja_file=$clone/build/windows/build.ninja
chmod o+w "$ninja_file"
before=$(snapshot)
build "$clone" Pelno
refused "build/windows/build.ninja writable by every user" "$ninja_file"
chmod o-w "$ninja_file"
if [ "$(id -u)" -eq 0 ]; then
    chgrp nogroup "$ninja_file" && chmod g+w "$ninja_file"
    before=$(snapshot)
    build "$clone" Pelno
    refused "build/windows/build.ninja writable by the group nogroup" "$ninja_file"
    chmod g-w "$ninja_file" && chgrp "$(id -g)" "$ninja_file"
else
    echo "skip: a file writable by a group of others (only root can give a file to any group)"
fi

# A clone under a folder that every user may write (not sticky), two levels
# up: every folder above the clone is looked at.
mkdir -m 0777 "$work/open" && chmod 0777 "$work/open"
copy "$work/open/a/b"
build "$work/open/a/b/clone" Pelno
check "a clone under $work/open (mode 777), two levels up, is refused with one line naming it, build/ not made" \
    eval '[ "$code" -ne 0 ] && [ "$(lines "$work/open/a/b/clone.err")" -eq 1 ] && grep -q -F "$work/open may be written by every user" "$work/open/a/b/clone.err" && [ ! -e "$work/open/a/b/clone/build" ] || { echo "exit code $code:"; cat "$work/open/a/b/clone.err"; false; }'

# The logs are written anew, never through a link standing in their place.
echo "not a log" >"$work/outside"
for log in windows.configure.log windows.build.log; do
    rm -f "$clone/build/$log" && ln -s "$work/outside" "$clone/build/$log"
done
rm "$clone/build/windows/build.ninja"
build "$clone" Pelno
[ "$code" -eq 0 ] && pass "configured and built with both logs standing as links" ||
    { fail "configuring and building with links as logs ended with $code"; saw "$clone.err"; }
check "the file the links named is untouched" grep -x -q "not a log" "$work/outside"
for log in windows.configure.log windows.build.log; do
    [ -f "$clone/build/$log" ] && [ ! -L "$clone/build/$log" ] && pass "build/$log is a file of its own" ||
        fail "build/$log: $(ls -l "$clone/build/$log" 2>&1)"
done

# One build at a time in a build folder: while another holds the folder, a
# build says so on one line and waits; it builds once the other has ended.
lock=$clone/build/.locks/windows.build
if [ -d "$lock" ] && [ ! -L "$lock" ]; then
    with_lock "$lock" "nothing"
    pass "the build's lock is a folder of its own: build/.locks/windows.build"
else
    fail "no lock folder: $(ls -ld "$lock" 2>&1)"
fi
touch "$clone/shell/main.cpp"
(cd "$clone" && exec scripts/build.sh windows Pelno) >"$clone.out" 2>"$clone.err" &
waiter=$!
if wait_for "$patience" grep -q 'waiting' "$clone.err"; then
    pass "a second build waits: $(cat "$clone.err")"
    [ "$(lines "$clone.err")" -eq 1 ] && ! gone "$waiter" && [ "$clone/shell/main.cpp" -nt "$clone/build/windows/bin/Pelno.exe" ] &&
        pass "  on one line, building nothing meanwhile" || { fail "  while waiting"; saw "$clone.err"; }
else
    fail "a second build does not say that it waits"
    saw "$clone.err"
fi
unlock "$lock"
exit_code_within "$waiter" "$patience"
[ "$code" = 0 ] && [ "$clone/build/windows/bin/Pelno.exe" -nt "$clone/shell/main.cpp" ] &&
    pass "  and builds once the other has ended" || { fail "  the waiting build ended with $code"; saw "$clone.err"; }
# A lock that other users may open (and so hold): refused with one line
# that names its mode and says how to mend it.
chmod 0755 "$lock"
build "$clone" Pelno
chmod 0700 "$lock"
says="the lock $lock may be opened by other users (mode 755), who could hold it: chmod 0700 "
[ "$code" -eq 1 ] && [ "$(lines "$clone.err")" -eq 1 ] && grep -q -F "build.sh: $says" "$clone.err" &&
    pass "a lock of mode 0755 is refused, naming its mode: $(cat "$clone.err")" || { fail "a lock of mode 0755: exit code $code"; saw "$clone.err"; }

# A version bump of the text alone, its numeric form left as it was: the
# file version no longer agrees, and configure stops, naming both.
sed -i -e 's/^#define PELNO_VERSION ".*"/#define PELNO_VERSION "7.4bump"/' "$clone/res/version.h"
build "$clone" Pelno
disagrees() {
    if [ "$code" -eq 0 ] || [ "$(grep -F '"7.4bump"' "$clone.err" | grep -c -F "7.3.0.0")" -ne 1 ]; then
        echo "exit code $code:"
        cat "$clone.err"
        return 1
    fi
    grep -F '"7.4bump"' "$clone.err"
}
check "a build of 7.4bump, whose file version is still 7.3.0.0, stops at configure with one line naming both" disagrees
# And release.sh refuses a build whose inputs name versions that disagree,
# as a build made where nothing checked them would.
sed -i -e 's/^#define PELNO_VERSION ".*"/#define PELNO_VERSION "7.3bump"/' "$clone/res/version.h"
sed -i -e 's/^version=7\.3bump$/version=7.4bump/' "$clone/build/windows/release/inputs"
mismatch() {
    local code=0
    "$clone/scripts/release.sh" --dirty --from-build "$clone/build/windows" --out "$work/mismatch" >"$work/mismatch.out" 2>"$work/mismatch.err" || code=$?
    [ "$code" -eq 1 ] && [ "$(grep '^release.sh: ' "$work/mismatch.err" | grep -c -v '^release.sh: waiting for ')" -eq 1 ] && grep -q -F "7.4bump" "$work/mismatch.err" \
        && grep -q -F "7.3.0.0" "$work/mismatch.err" && [ ! -e "$work/mismatch" ] || { echo "exit code $code:"; cat "$work/mismatch.out" "$work/mismatch.err"; return 1; }
    cat "$work/mismatch.err"
}
check "a release of 7.4bump, whose file version is still 7.3.0.0, is refused with one line naming both" mismatch

# A clone that its owner made read-only: each refusal's advice, run as
# given (by sh, as any shell would), is the one step that lets the build go
# on. Without a build folder, the clone itself; with one, the whole tree.
advice() { sed -n 's/.*(\(chmod .*\)) and build again$/\1/p' "$1"; }
given_advice=
follows_advice() { # CLONE ARGS...: refused with one line of advice; builds once it is followed
    local clone=$1
    shift
    code=0
    (cd "$clone" && scripts/build.sh "$@") >"$clone.out" 2>"$clone.err" || code=$?
    given_advice=$(advice "$clone.err")
    [ "$code" -ne 0 ] && [ "$(lines "$clone.err")" -eq 1 ] && [ -n "$given_advice" ] || { echo "exit code $code, advice '$given_advice':"; cat "$clone.err"; return 1; }
    echo "advice: $given_advice"
    sh -c "$given_advice" || return 1
    code=0
    (cd "$clone" && scripts/build.sh "$@") >"$clone.out" 2>"$clone.err" || code=$?
    [ "$code" -eq 0 ] || { echo "after the advice, exit code $code:"; cat "$clone.err"; return 1; }
}
readonly_copy=$work/read-only
copy "$readonly_copy"
chmod -R a-w "$readonly_copy/clone"
check "a read-only clone without build/: one line whose chmod makes it buildable" \
    follows_advice "$readonly_copy/clone" --writable
chmod -R a-w "$clone"
check "a read-only clone with a build/: one line whose chmod makes it build again" \
    follows_advice "$clone" windows Pelno
check "  that chmod is for the whole build folder: $given_advice" eval '[[ $given_advice == "chmod -R u+w "* ]]'
chmod -R u+w "$clone"
chmod o+w "$clone/build/windows/build.ninja"
check "a build tree with a file that every user may write: one line whose chmod makes it build again" \
    follows_advice "$clone" windows Pelno
check "  that chmod is for the whole build folder: $given_advice" eval '[[ $given_advice == "chmod -R go-w "* ]]'

# SIGHUP, as a terminal that goes away sends it to its foreground job,
# while a build is held at ninja and while a test run is held at its
# builds and its base prefix: 129, nothing left running or in TMPDIR.
held=$work/held
mkdir -p "$held/bin" "$held/tmp"
printf '#!/bin/bash\n[[ " $* " != *" -n "* ]] || exec %q "$@"\n: >"${TMPDIR:-/tmp}/ccHeld.lto_wrapper_args"\necho $$ >>%q\nwhile :; do sleep 0.05; done\n' \
    "$(command -v ninja)" "$held/ninja.held" >"$held/bin/ninja"
chmod +x "$held/bin/ninja"
hold_command "$held/bin" wineboot "$held/wineboot.held"
hangs_up() { # WHAT FLAG... -- COMMAND...: started held, then sent SIGHUP
    local what=$1 flags=()
    shift
    while [ "$1" != -- ]; do flags+=("$1"); shift; done
    shift
    rm -f "${flags[@]}"
    start_marked "hup-${what// /-}" env TMPDIR="$held/tmp" PATH="$held/bin:$PATH" "$@"
    held_now() { local flag; for flag in "${flags[@]}"; do [ -s "$flag" ] || return 1; done; }
    if ! wait_for "$patience" eval 'held_now || gone "$pid"'; then :; fi
    check "$what: held there" held_now
    kill -HUP -- "-$pid"
    exit_code_within "$pid" "$patience"
    check "$what: SIGHUP ends it with 129 ($code)" eval '[ "$code" = 129 ] || { indented "$log"; false; }'
    nothing_left "$what"
    check "$what: nothing is left in TMPDIR ($(ls -A "$held/tmp" | tr '\n' ' '))" eval '[ -z "$(ls -A "$held/tmp")" ]'
    rm -rf "${held:?}/tmp/"* "$held"/tmp/.[!.]* 2>/dev/null
}
touch "$clone/shell/main.cpp"
hangs_up "a build" "$held/ninja.held" -- "$clone/scripts/build.sh" windows Pelno
# A build held at ninja, whose temporary folder is swapped meanwhile for a
# link to a folder with a file of the user's, then sent SIGHUP: the way out
# removes the link, and leaves the folder that it named as it was.
mkdir -p "$held/target" && echo kept >"$held/target/keep"
rm -f "$held/ninja.held"
touch "$clone/shell/main.cpp"
start_marked swapped env TMPDIR="$held/tmp" PATH="$held/bin:$PATH" "$clone/scripts/build.sh" windows Pelno
wait_for "$patience" eval '[ -s "$held/ninja.held" ] || gone "$pid"'
swapped=$(find "$held/tmp" -mindepth 1 -maxdepth 1 -name 'pelno-build.*' -type d)
if [ -s "$held/ninja.held" ] && [ -n "$swapped" ] && mv "$swapped" "$held/away" && ln -s "$held/target" "$swapped"; then
    pass "a build held at ninja, its temporary folder swapped for a link: $(ls -l "$swapped" | sed 's/.* -> /-> /')"
else
    fail "a build held at ninja with its temporary folder: held $(cat "$held/ninja.held" 2>/dev/null), folder '$swapped'"
fi
kill -HUP -- "-$pid"
exit_code_within "$pid" "$patience"
check "  SIGHUP ends it with 129 ($code)" eval '[ "$code" = 129 ] || { indented "$log"; false; }'
check "  the folder that the link named is as it was ($(ls -A "$held/target" | tr '\n' ' '))" \
    eval '[ "$(cat "$held/target/keep" 2>/dev/null)" = kept ]'
check "  and the link is gone ($(ls -A "$held/tmp" | tr '\n' ' '))" eval '[ -z "$(ls -A "$held/tmp")" ]'
rm -rf "$held/away" "$held/target"
# (A lock is taken in this shell, not inside a check's redirection.)
if with_lock --try "$clone/build/.locks/windows.build" x; then pass "and its lock is free again"; else fail "its lock is still held"; fi
unlock "$clone/build/.locks/windows.build"
hangs_up "a test run" "$held/ninja.held" "$held/wineboot.held" -- "$clone/scripts/test.sh"

# The build's own arguments: none, an unknown preset, --writable with more,
# a target that looks like an option (ninja's own options among them): the
# usage on stderr and 2, nothing made, ninja never run.
fresh=$work/fresh
copy "$fresh"
for args in "" bogus "--writable extra" "windows --help" "windows -t clean"; do
    code=0
    # shellcheck disable=SC2086 # the table's words are the arguments
    (cd "$fresh/clone" && scripts/build.sh $args) >"$fresh.out" 2>"$fresh.err" || code=$?
    made=$(cd "$fresh/clone" && find . -newer "$fresh.out" -print)
    if [ "$code" -eq 2 ] && grep -q '^usage: scripts/build.sh ' "$fresh.err" && [ -z "$made" ]; then
        pass "build.sh ${args:-(no arguments)}: usage, exit code 2, nothing made: $(head -n 1 "$fresh.err")"
    else
        fail "build.sh ${args:-(no arguments)}: exit code $code (not 2), made: ${made//$'\n'/ }"
        saw "$fresh.out"
        saw "$fresh.err"
    fi
done

finish
