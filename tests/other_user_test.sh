#!/usr/bin/env bash
# The commands against another user of the same machine, who may write in a
# folder that a command works through. As root, with a throwaway user made
# for the test:
#   - a release into a folder whose parent that user owns is refused with
#     one line naming the folder and its owner, and nothing is written
#     where that user could redirect it: a stand-in for mkdir holds the
#     release where it would make its working folder's "new", while that
#     user swaps the working folder for a link to a folder of theirs;
#   - a working folder of a release's name that the other user made beside
#     the folder is named with its owner, and left as it was;
#   - a TMPDIR that the other user owns: every command refuses with one line
#     naming it, or writes nothing there;
#   - the run command in that user's clone, whose build/ root made (mode
#     0700, as after "sudo scripts/run.sh" under umask 077), stops with the
#     build's own one-line refusal, naming build/ and root.
# As any user: a release into a folder under one that every user may write
# (not sticky) is refused, one under a sticky one such as /tmp is made; a
# TMPDIR that every user may write is refused as above.
#
#   other_user_test.sh SOURCE_DIR BUILD_FOLDER
set -uo pipefail
source_dir=$1 build=$2
source "$(dirname "$0")/checks.sh"
# (In /tmp, where the other user can reach what the test lets them.)
temp_folder work pelno-other-user /tmp
logs=$work

# release LOG ARGS...: release.sh --dirty --from-build BUILD ARGS..., its
# output in LOG; code its exit code.
release() {
    local log=$work/$1.log
    shift
    code=0
    "$source_dir/scripts/release.sh" --dirty --from-build "$build" "$@" >"$log" 2>&1 || code=$?
}
# One line from release.sh, holding each of TEXTS; the log shown if not.
refused_with() { # LOG TEXT...
    local log=$work/$1.log text lines
    shift
    # (A release of another test in this clone may be made meanwhile: the
    # line that says this one waits for it names no problem.)
    lines=$(grep '^release.sh: ' "$log" | grep -c -v '^release.sh: waiting for ')
    [ "$code" -ne 0 ] && [ "$lines" -eq 1 ] || { echo "exit code $code, $lines lines:"; cat "$log"; return 1; }
    for text; do grep -q -F -- "$text" "$log" || { echo "no '$text' in:"; cat "$log"; return 1; }; done
}

# --- Folders that every user may write in, with and without the sticky bit.
mkdir -m 0777 "$work/open" && chmod 0777 "$work/open"
mkdir -m 1777 "$work/sticky" && chmod 1777 "$work/sticky"
release open --out "$work/open/rel"
check "a release into $work/open/rel, under a folder every user may write, is refused" \
    refused_with open "$work/open" "may be written by every user"
check "  and nothing was made there" eval '[ -z "$(ls -A "$work/open")" ]'
release sticky --out "$work/sticky/rel"
check "a release into $work/sticky/rel, under a sticky folder, is made ($code)" \
    eval '[ "$code" -eq 0 ] && [ -s "$work/sticky/rel/SHA256SUMS" ] || cat "$work/sticky.log"'

# --- A TMPDIR that other users can change: each command refuses at once,
# naming it, or writes nothing there. The commands are started from the
# test's own copy of the clone, with no display.
# (Each command's words, between bars.)
commands=(
    "scripts/test.sh"
    "scripts/run.sh"
    "scripts/bench.sh"
    "scripts/screenshots.sh|$work/shots"
    "scripts/wine-session.sh|$build|true"
    "scripts/wine-base.sh|--copy|$work/prefix|$build"
    "DISPLAY=:9999|scripts/wine-here.sh|--state|$work/here|$build|$build/bin/Pelno.exe"
    "release/make_release.sh|--inputs|$build/release/inputs|--dist|$work/made"
    "scripts/release.sh|--dirty|--from-build|$build|--out|$work/published"
    "scripts/install-deps.sh"
)
clone=$work/clone
mkdir "$clone"
tar -C "$source_dir" --exclude=./build --exclude=./dist -cf - . | tar -C "$clone" -xf -
# (Its own build folder, linked to the one under test, so that nothing is
# built again.)
mkdir "$clone/build" && ln -s "$build" "$clone/build/windows-under-test"
# (Every command's arguments are recorded: one that names a file in TMPDIR
# worked there, even if it removed the file again.)
recording_path "$work/recording" "$work/arguments"
tmpdir_refused() { # TMPDIR WHY
    local tmpdir=$1 why=$2 row out what used
    local says="will not make temporary files in TMPDIR=$tmpdir: $why"
    for row in "${commands[@]}"; do
        IFS='|' read -r -a args <<<"$row"
        what="${row%%|"$work"*} with TMPDIR $tmpdir"
        what=${what//|/ }
        : >"$work/arguments"
        code=0
        out=$(cd "$clone" && env -u DISPLAY TMPDIR="$tmpdir" PATH="$work/recording:$PATH" "${args[@]}" 2>&1 </dev/null) || code=$?
        used=$(tr '\0' '\n' <"$work/arguments" | grep -F -m 3 "$tmpdir/")
        if [ -n "$(ls -A "$tmpdir")" ] || [ -n "$used" ]; then
            fail "$what worked in it: $(ls -A "$tmpdir" | tr '\n' ' ') $(tr '\n' ' ' <<<"$used")"
            indented <<<"$out"
            rm -rf "${tmpdir:?}"/* "$tmpdir"/.[!.]* 2>/dev/null
        elif [ "$code" -ne 0 ] && [ "$(grep -c -F "$says" <<<"$out")" -eq 1 ]; then
            pass "$what: refused with one line ($(grep -F "$says" <<<"$out" | cut -d: -f1))"
        elif [ "$code" -eq 0 ]; then
            pass "$what: ends with 0, having worked elsewhere"
        else
            fail "$what: exit code $code, without the one line '$says':"
            indented <<<"$out"
        fi
    done
}
mkdir -m 0777 "$work/open-tmp" && chmod 0777 "$work/open-tmp"
tmpdir_refused "$work/open-tmp" "$work/open-tmp may be written by every user (mode 777, not sticky)"

if ! other_user; then
    echo "skip: the cases with another user (only root can make one, with useradd)"
    finish
    exit
fi
echo "another user for the test: $other"

# --- A release into a folder under one of the other user's: refused. The
# other user's part, ready for a release that would go on: a stand-in for
# cp holds the release where it copies the files into its working folder's
# "new"; meanwhile the other user renames the working folder and puts a link
# to a folder of their own, with a "new" of theirs, in its place. What the
# release then writes and publishes is in their folders.
theirs=$work/theirs
mkdir -p "$theirs/pub" "$theirs/own/new"
chown -R "$other:$other" "$theirs"
# (The test's folder, so that the other user can get to theirs.)
chmod 0755 "$work"
mkdir "$work/stand-ins"
{
    echo '#!/bin/bash'
    echo 'for a; do :; done'
    echo 'case $a in'
    printf '    */.rel.pelno-release.*/new/) echo "${a%%/new/}" >%q; while [ ! -e %q ]; do sleep 0.05; done ;;\n' "$work/held" "$work/go"
    echo 'esac'
    printf 'exec %q "$@"\n' "$(command -v cp)"
} >"$work/stand-ins/cp"
chmod +x "$work/stand-ins/cp"
(PATH="$work/stand-ins:$PATH" release theirs --out "$theirs/pub/rel"; exit "$code") &
releasing=$!
wait_for "$patience" eval '[ -s "$work/held" ] || gone "$releasing"'
if [ -s "$work/held" ]; then
    swapped=$(cat "$work/held")
    as_other mv -- "$swapped" "$theirs/pub/moved-away" && as_other ln -s -- "$theirs/own" "$swapped"
    echo "the other user swapped $swapped for a link to $theirs/own"
fi
touch "$work/go"
exit_code_within "$releasing" "$patience"
check "a release into $theirs/pub/rel, under $other's folder, is refused with one line naming it and $other" \
    refused_with theirs "$theirs/pub" "belongs to $other"
check "  nothing of root's is in a folder of $other's ($(find "$theirs" -user root | tr '\n' ' '))" eval '[ -z "$(find "$theirs" -user root)" ]'
check "  nor anything made in theirs ($(ls -A "$theirs/pub" | tr '\n' ' '))" eval '[ -z "$(ls -A "$theirs/pub")" ]'

# --- A working folder with a release's name, made by the other user beside
# the folder of a release, in a sticky folder: named with its owner, left be.
as_other mkdir "$work/sticky/.relx.pelno-release.AAAAAA"
release leftover --out "$work/sticky/relx"
check "a release beside $other's folder .relx.pelno-release.AAAAAA is refused, naming it and $other" \
    refused_with leftover "$work/sticky/.relx.pelno-release.AAAAAA" "belongs to $other"
check "  which is as it was, and nothing was made" \
    eval '[ "$(stat -c %U "$work/sticky/.relx.pelno-release.AAAAAA")" = "$other" ] && [ -z "$(ls -A "$work/sticky/.relx.pelno-release.AAAAAA")" ] && [ ! -e "$work/sticky/relx" ]'

# --- A TMPDIR of the other user's.
mkdir -m 1777 "$work/their-tmp" && chmod 1777 "$work/their-tmp" && chown "$other" "$work/their-tmp"
tmpdir_refused "$work/their-tmp" "$work/their-tmp belongs to $other, who could change what is made in it"

# --- The run command in the other user's clone, whose build/ root made:
# its files 0600, in a build/ of 0700 or, as umask 022 then chmod leave it,
# 0755.
users_clone=$work/users/pelno
mkdir -p "$users_clone"
tar -C "$source_dir" --exclude=./build --exclude=./dist -cf - . | tar -C "$users_clone" -xf -
chown -R "$other:$other" "$work/users"
for mode in 0700 0755; do
    rm -rf "$users_clone/build"
    (umask 077 && mkdir "$users_clone/build" && stat -c %n /var/lib/dpkg/status >"$users_clone/build/install-deps.stamp")
    chmod "$mode" "$users_clone/build"
    code=0
    as_other env -C "$users_clone" HOME="$work/users" PATH="$PATH" scripts/run.sh >"$work/run.out" 2>"$work/run.err" </dev/null || code=$?
    check "run.sh in $other's clone with a build/ ($mode) of root's ends with build.sh's one line naming build/ and root (exit code $code)" \
        eval '[ "$code" -ne 0 ] && [ "$(grep -c "" "$work/run.err")" -eq 1 ] && grep -q -F "build.sh: cannot build in $users_clone/build: it belongs to root" "$work/run.err" || { cat "$work/run.out" "$work/run.err"; false; }'
done
finish
