#!/usr/bin/env bash
# The build command in copies of the sources (git ls-files) in oddly named
# folders: where the name can be built in, Pelno and what its release takes are built,
# the build is then up to date, and no part of the name is ever run (a name
# that runs "touch MARK" leaves no MARK anywhere); where CMake or Ninja
# cannot take it, the command refuses at once, with one line naming the
# characters. Then, in a built copy: a version bump reaches the rebuilt
# Pelno.exe's version resource and the release's name, and a bump of the
# text alone stops configure, naming both versions; a build/ that others
# may enter, of another user's, or a link is refused with one line before
# anything is written in it, with a chmod that works as given; a clone in a
# setgid folder builds; a first build under umask 002, held once CMake has
# written build.ninja, leaves nothing that a group may write; a clone under
# a folder that every user may write, two levels up, is refused with one
# line, nothing made; a clone that its owner made read-only is refused with
# advice that works as given, in one step; logs standing as links are replaced,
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

# build/ is the one tree a command works in, checked once by its owner and
# mode bits (root may write everything): one that others may enter, one of
# another user's, or a link is refused with one line before anything is
# written in it; the chmod given, run as given, lets the build go on.
moved=
snapshot() { find -H "$clone/build" ${moved:+"$moved"} -printf '%p %y %s %T@\n' | sort; }
refused() { # WHAT NAMED: the last build was refused with one line naming NAMED, nothing written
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
touch "$clone/shell/main.cpp"
# MODE of build/: what the one line says, then its chmod run as given.
for mode in 0755 0750 0701 0500 2770; do
    chmod "$mode" "$clone/build"
    before=$(snapshot)
    build "$clone" Pelno
    refused "build/ of mode $mode" "$clone/build: its mode is ${mode#0}"
    given=$(sed -n 's/.*(\(chmod .*\)) and build again$/\1/p' "$clone.err")
    sh -c "$given" 2>&1
    build "$clone" Pelno
    check "  after its advice ($given), it builds ($code)" eval '[ "$code" -eq 0 ] || { saw "$clone.err"; false; }'
done
if [ "$(id -u)" -eq 0 ]; then
    chown 65534 "$clone/build"
    before=$(snapshot)
    build "$clone" Pelno
    refused "build/ owned by another user" "$clone/build: it belongs to $(id -un 65534)"
    chown "$(id -u)" "$clone/build"
else
    echo "skip: a build/ owned by another user (only root can give one away)"
fi
moved=$work/moved
mv "$clone/build" "$moved" && ln -s "$moved" "$clone/build"
before=$(snapshot)
build "$clone" Pelno
refused "build as a symbolic link" "$clone/build is a symbolic link"
rm "$clone/build" && mv "$moved" "$clone/build"
moved=

# A setgid folder (2755) around the clone: the folders made in it keep the
# bit (2700 after any chmod 0700), and are judged by their bits: it builds.
setgid=$work/setgid
mkdir "$setgid" && chmod 2755 "$setgid"
copy "$setgid"
build "$setgid/clone" Pelno
check "a clone in a setgid folder (2755) builds, its build/ $(stat -c %a "$setgid/clone/build" 2>&1) ($code)" \
    eval '[ "$code" -eq 0 ] || { cat "$setgid/clone.err"; false; }'

# A first build under umask 002 (users who share a primary group): held at
# its first ninja in build/windows, once CMake has written build.ninja,
# nothing in build/ may be written by the group, and build/ is the user's
# alone; nor once the build has ended.
shared=$work/umask
copy "$shared"
mkdir "$shared/bin"
printf '#!/bin/bash\nif [ "$1 $2" = "-C build/windows" ] && [[ " $* " != *" -n "* ]] && [ ! -e %q ]; then echo $$ >%q; while [ ! -e %q ]; do sleep 0.05; done; fi\nexec %q "$@"\n' \
    "$shared/go" "$shared/held" "$shared/go" "$(command -v ninja)" >"$shared/bin/ninja"
chmod +x "$shared/bin/ninja"
(cd "$shared/clone" && umask 002 && PATH="$shared/bin:$PATH" exec scripts/build.sh windows Pelno) >"$shared/clone.out" 2>"$shared/clone.err" &
umask_build=$!
pelno_jobs+=("$umask_build")
wait_for "$patience" eval '[ -s "$shared/held" ] || gone "$umask_build"'
group_writable() { find "$shared/clone/build" ! -type l -perm /022 | head -n 5; }
check "under umask 002, held after CMake wrote build.ninja: nothing in build/ that a group may write ($(group_writable | tr '\n' ' '))" \
    eval '[ -s "$shared/held" ] && [ -f "$shared/clone/build/windows/build.ninja" ] && [ -z "$(group_writable)" ] || { ls -l "$shared/clone/build/windows/build.ninja"; cat "$shared/clone.err"; false; }'
check "  and build/ is $(id -un)'s alone ($(stat -c %a "$shared/clone/build"))" eval '(( (8#$(stat -c %a "$shared/clone/build") & 077) == 0 ))'
touch "$shared/go"
exit_code_within "$umask_build" "$patience"
check "  the build ends with 0 ($code), nothing in build/ that a group may write ($(group_writable | tr '\n' ' '))" \
    eval '[ "$code" -eq 0 ] && [ -z "$(group_writable)" ] || { cat "$shared/clone.err"; false; }'

# A clone under a folder that every user may write (not sticky), two levels
# up: every folder above the clone is looked at.
mkdir -m 0777 "$work/open" && chmod 0777 "$work/open"
copy "$work/open/a/b"
build "$work/open/a/b/clone" Pelno
check "a clone under $work/open (mode 777), two levels up, is refused with one line naming it, build/ not made" \
    eval '[ "$code" -ne 0 ] && [ "$(lines "$work/open/a/b/clone.err")" -eq 1 ] && grep -q -F "$work/open may be written by every user" "$work/open/a/b/clone.err" && [ ! -e "$work/open/a/b/clone/build" ] || { echo "exit code $code:"; cat "$work/open/a/b/clone.err"; false; }'

# A clone made under umask 002: its files, its folder and the one above it
# may be written by the group. One line gives the one command that mends
# them all; once it is run, the clone is used. Then the clone's files alone.
mkdir -p "$work/grouped/a"
copy "$work/grouped/a"
chmod -R g+w "$work/grouped/a"
writable_check() { code=0; (cd "$work/grouped/a/clone" && exec scripts/build.sh --writable) >/dev/null 2>"$work/grouped.err" || code=$?; }
writable_check
mend="chmod -R go-w $(quoted "$work/grouped/a/clone") && chmod go-w $(quoted "$work/grouped/a")"
check "a clone made under umask 002, its files and two of the user's folders open to its group: refused on one line that gives the one command for all ($code)" \
    eval '[ "$code" -ne 0 ] && [ "$(lines "$work/grouped.err")" -eq 1 ] && grep -q -F "; mend it with $mend and run it again" "$work/grouped.err" || { cat "$work/grouped.err"; false; }'
chmod -R go-w "$work/grouped/a/clone" && chmod go-w "$work/grouped/a"
writable_check
check "  and once that is run, the clone is used ($code)" eval '[ "$code" -eq 0 ] || { cat "$work/grouped.err"; false; }'
chmod g+w "$work/grouped/a/clone/CMakeLists.txt"
writable_check
check "  its CMakeLists.txt made writable by the group again: refused, with chmod -R go-w on the clone alone ($code)" \
    eval '[ "$code" -ne 0 ] && grep -q -F "clone/CMakeLists.txt may be written by the group" "$work/grouped.err" && grep -q -F "; mend it with chmod -R go-w $(quoted "$work/grouped/a/clone") and run it again" "$work/grouped.err" || { cat "$work/grouped.err"; false; }'
code=0
(cd "$work/grouped/a/clone" && exec scripts/test.sh) </dev/null >/dev/null 2>"$work/grouped.err" || code=$?
check "  and test.sh there refuses so too, under its own name ($code)" \
    eval '[ "$code" -ne 0 ] && [ "$(lines "$work/grouped.err")" -eq 1 ] && grep -q "^test.sh: will not work in this clone: " "$work/grouped.err" || { cat "$work/grouped.err"; false; }'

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

# An ended job that bash has not waited for yet is not a running one: in a
# subshell, whose copy of the job table lists it as running still, once its
# process has ended, running_jobs names none (the way out would wait 5 s
# for it, then kill whatever process had its ID by then).
background bash -c 'while [ ! -e "$1" ]; do sleep 0.05; done' _ "$work/job.go"
job=$!
seen=$(touch "$work/job.go"; while runs "$job"; do sleep 0.05; done; echo "listed: $(jobs -rp | tr '\n' ' ')"; running_jobs)
check "an ended job that the job table lists as running is none of running_jobs ($(tr '\n' ' ' <<<"$seen"))" \
    eval '[[ $(head -n 1 <<<"$seen") == "listed: "*"$job"* ]] && [ -z "$(sed 1d <<<"$seen")" ]'
wait "$job"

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
# And the test command's: a test name with a line break is shown on one
# line, the break as ?, nothing made.
code=0
(cd "$fresh/clone" && scripts/test.sh $'usage_test\nx') >"$fresh.out" 2>"$fresh.err" || code=$?
check "test.sh with a name holding a line break: its one line shows it as ? ($code): $(head -n 1 "$fresh.err")" \
    eval '[ "$code" -eq 2 ] && [ "$(head -n 1 "$fresh.err")" = "test.sh: '"'usage_test?x'"' is no test name" ] && [ ! -e "$fresh/clone/build" ] || { saw "$fresh.err"; false; }'

finish
