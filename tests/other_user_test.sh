#!/usr/bin/env bash
# The commands against another user of the same machine, who may write in a
# folder that a command works through. As root, with a throwaway user made
# for the test:
#   - a release into a folder whose parent that user owns is refused with
#     one line naming the folder and its owner, and nothing is written
#     where that user could redirect it: a stand-in for cp holds the
#     release where it copies into its working folder's "new", while that
#     user swaps the working folder for a link to a folder of theirs;
#   - a working folder of a release's name that the other user made beside
#     the folder is named with its owner, and left as it was;
#   - a TMPDIR that the other user owns: every command refuses with one line
#     naming it, or writes nothing there;
#   - that user cannot hold a lock of root's: holding every folder of a
#     clone that they can open, root's release there goes on;
#   - a process of theirs that carries root's mark and ignores SIGTERM is
#     not among root's marked processes, and is left be;
#   - a build folder of theirs, given to wine-session.sh, wine-here.sh or
#     wine-base.sh, is refused with one line, nothing made in it;
#   - screenshots.sh DIR and run.sh --state DIR, held after their check
#     (at ninja), while that user makes DIR and plants main-dialog.png in
#     it as a link to a file of root's: the file is untouched, and the
#     pictures are root's own files;
#   - the run command's persistent prefix keeps nothing in TMPDIR, and runs
#     on once that user has taken the name of its Wine server's folder there;
#   - a new temporary folder that mktemp gives to that user is refused;
#   - the run command in that user's clone, whose build/ root made, stops
#     with the build's own one-line refusal, naming build/ and root; and
#     root's commands in that clone each say, in one line, to run it as
#     that user, and make nothing there.
# The other user runs only what the test copied into a folder it made, so
# that the test also runs from a clone under a 0700 folder.
# As any user: a release into a folder under one that every user may write
# (not sticky) is refused, one under a sticky one such as /tmp is made; a
# TMPDIR that every user may write, or one under such a folder two levels
# down, is refused as above, even with the environment saying it was
# checked; a new temporary folder that is not the user's own 0700 folder (a
# stand-in mktemp first on PATH makes it 0755, or a link) is refused with
# one line, and the link's target is left as it was; a state folder that a
# stand-in mkdir opens to all once made is refused; and a Wine session puts
# no mark on any command line.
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

# (Folders that every user may write in, with and without the sticky bit.)
mkdir -m 0777 "$work/open" && chmod 0777 "$work/open"
mkdir -m 1777 "$work/sticky" && chmod 1777 "$work/sticky"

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
    "scripts/release.sh|--dirty|--from-build|$build|--out|$work/published"
    "scripts/install-deps.sh"
)
clone=$work/clone
mkdir "$clone"
tar -C "$source_dir" --exclude=./build --exclude=./dist -cf - . | tar -C "$clone" -xf -
# (Its own build folder, linked to the one under test, so that nothing is
# built again.)
mkdir -m 0700 "$clone/build" && ln -s "$build" "$clone/build/windows-under-test"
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
        # (The environment says that TMPDIR was checked: no command takes its word.)
        # (Through a file: a Wine service that a command leaves running
        # holds no pipe of the test's, and is ended.)
        captured out env -C "$clone" -u DISPLAY TMPDIR="$tmpdir" PELNO_TMPDIR_CHECKED="$tmpdir" tmpdir_checked="$tmpdir" \
            PATH="$work/recording:$PATH" "${args[@]}" || code=$?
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

# --- A new temporary folder that is not this user's own 0700 folder, as a
# stand-in for mktemp first on PATH gives it (KIND: mode, a 0755 folder;
# link, a link to a folder of the user's; owner, a folder of the other
# user's): the command refuses with one line, and a link's target is left
# empty, where it stands.
odd_mktemp() { # KIND
    local kind=$1 bin=$work/odd-mktemp/$1 out lines target
    mkdir -p "$bin" "$work/odd-tmp-$kind"
    {
        echo '#!/bin/bash'
        printf 'made=$(%q "$@") || exit\n' "$(command -v mktemp)"
        case $kind in
            mode) echo 'chmod 0755 -- "$made"' ;;
            link) echo 'mv -- "$made" "$made.target" && ln -s -- "$made.target" "$made"' ;;
            owner) printf 'chown %q -- "$made"\n' "$other" ;;
        esac
        echo 'echo "$made"'
    } >"$bin/mktemp"
    chmod +x "$bin/mktemp"
    code=0
    out=$(env -u DISPLAY TMPDIR="$work/odd-tmp-$kind" PATH="$bin:$PATH" "$source_dir/scripts/wine-session.sh" "$build" true 2>&1 </dev/null) || code=$?
    lines=$(grep -c '' <<<"$out")
    target=$(find "$work/odd-tmp-$kind" -mindepth 1 -maxdepth 1 -name '*.target')
    if [ "$code" -ne 0 ] && [ "$lines" -eq 1 ] && grep -q "^wine-session.sh: the temporary folder .* is not a private folder of $(id -un)'s$" <<<"$out"; then
        pass "a new temporary folder ($kind) is refused with one line: $out"
    else
        fail "a new temporary folder ($kind): exit code $code, $lines line(s):"
        indented <<<"$out"
    fi
    if [ "$kind" = link ]; then
        check "  the link's target is left, empty ($target: $(ls -A "$target" 2>&1 | tr '\n' ' '))" \
            eval '[ -d "$target" ] && [ -z "$(ls -A "$target")" ]'
    fi
    rm -rf "$work/odd-tmp-$kind"
}

# --- The cases with another user, first: the test command interrupted
# while it runs this test (interrupted_run_test) waits for its first
# command as that user, and so gets there with the least work done.
cases_with_other_user() {
    odd_mktemp owner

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

    # --- Locks live in build/, which only its owner may enter: the other user,
    # holding every folder of the test's clone that they can open, locked (as a
    # lock on the clone's release/ once was), holds none of root's locks, and
    # root's release there goes on.
    mapfile -t -d '' clone_folders < <(find "$clone" -type d -print0)
    # (setpriv itself in the background, so that $! names the holder.)
    setpriv --reuid="$other" --regid="$other" --clear-groups --reset-env -- \
        bash -c 'flag=$1; shift; for d; do { exec {fd}<"$d"; } 2>/dev/null && flock -n -x "$fd"; done; echo held >"$flag"; exec sleep 600' \
        _ "$theirs/holding" "${clone_folders[@]}" </dev/null >/dev/null 2>&1 &
    holder=$!
    check "$other holds the folders of the clone that they can open" wait_for "$patience" test -s "$theirs/holding"
    start_marked locked "$clone/scripts/release.sh" --dirty --from-build "$build" --out "$work/sticky/locked"
    wait_for "$patience" eval 'gone "$pid" || grep -q "waiting for" "$log"'
    if gone "$pid"; then
        exit_code_within "$pid" 1
        check "root's release in that clone goes on, and is made ($code)" eval '[ "$code" -eq 0 ] && [ -s "$work/sticky/locked/SHA256SUMS" ] || { indented "$log"; false; }'
    else
        fail "root's release in that clone waits: $(grep "waiting for" "$log")"
        kill -TERM -- "-$pid"
        exit_code_within "$pid" "$patience"
    fi
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null

    # --- Marks. A process of the other user's that carries a mark of root's
    # (as anyone may copy one) and ignores SIGTERM is none of root's: root's
    # commands do not find it among theirs, nor wait for it; nor when it
    # runs a setuid program of root's, whose /proc folder is root's.
    their_mark=PELNO_TEST_RUN=$$-$RANDOM$RANDOM
    cp "$(type -P sleep)" "$theirs/setuid-sleep" && chmod 4755 "$theirs/setuid-sleep" || fail "making a setuid copy of sleep in $theirs"
    for row in "a process|sleep" "a setuid program of root's|$theirs/setuid-sleep"; do
        IFS='|' read -r what program <<<"$row"
        rm -f "$theirs/marked.up"
        # (The process itself says which it is: as_other runs in a subshell.)
        as_other env "$their_mark" bash -c 'trap "" TERM; echo $$ >"$1"; exec "$2" 600' _ "$theirs/marked.up" "$program" </dev/null >/dev/null 2>&1 &
        wait_for "$patience" test -s "$theirs/marked.up"
        their_marked=$(cat "$theirs/marked.up")
        check "$other's $what ($(stat -c %U "/proc/$their_marked" 2>/dev/null)'s /proc folder) with root's mark is not among root's marked processes ($(marked_pids "$their_mark" | tr '\n' ' '))" \
            eval '[ -z "$(marked_pids "$their_mark")" ]'
        ended_at=$SECONDS
        end_marked "$their_mark"
        check "  and root's end_marked returns at once ($((SECONDS - ended_at)) s), leaving it be" eval 'runs "$their_marked"'
        kill -KILL "$their_marked" 2>/dev/null
        wait "$!" 2>/dev/null
    done
    rm -f "$theirs/setuid-sleep"

    # --- A build folder of the other user's, given to the Wine commands: each
    # refuses with one line naming it and its owner, and makes nothing there.
    their_build=$theirs/their-build
    as_other mkdir -p "$their_build/bin"
    for row in "scripts/wine-session.sh|$their_build|true" \
               "scripts/wine-here.sh|--state|$work/their-here|$their_build|x.exe" \
               "scripts/wine-base.sh|--copy|$work/their-copy|$their_build" \
               "scripts/wine-base.sh|$their_build"; do
        IFS='|' read -r -a args <<<"$row"
        code=0
        out=$(env DISPLAY=:9999 "$source_dir/${args[0]}" "${args[@]:1}" 2>&1 </dev/null) || code=$?
        check "${row//|/ }: refused with one line naming $their_build and $other ($code)" \
            eval '[ "$code" -ne 0 ] && [ "$(grep -c "" <<<"$out")" -eq 1 ] && grep -q -F "$their_build belongs to $other" <<<"$out" || { echo "$out"; false; }'
        check "  nothing of root's in it ($(find "$their_build" -user root | tr '\n' ' '))" eval '[ -z "$(find "$their_build" -user root)" ]'
    done

    # --- Output folders made late. Each command is held after its check (at
    # ninja, which the build asks first), while the other user makes its
    # output folder (as a new name in the sticky folder, they may) and plants
    # main-dialog.png there as a link to a file of root's alone.
    victim=$work/victim
    echo "root's own notes" >"$victim" && chmod 0600 "$victim"
    for row in "screenshots.sh DIR|$work/sticky/shots|scripts/screenshots.sh|$work/sticky/shots" \
               "run.sh --state DIR, without a display|$work/sticky/state/screenshots|scripts/run.sh|--state|$work/sticky/state"; do
        IFS='|' read -r what shots args <<<"$row"
        IFS='|' read -r -a args <<<"$args"
        rm -f "$work/ninja.held" "$work/ninja.go"
        hold_until "$work/hold-ninja" ninja "$work/ninja.held" "$work/ninja.go"
        start_marked plant env -u DISPLAY PATH="$work/hold-ninja:$PATH" "$source_dir/${args[0]}" "${args[@]:1}"
        wait_for "$patience" eval '[ -s "$work/ninja.held" ] || gone "$pid"'
        check "$what: held after its check" test -s "$work/ninja.held"
        as_other mkdir -p -- "$shots" 2>/dev/null
        as_other ln -s -- "$victim" "$shots/main-dialog.png" 2>/dev/null
        echo "      (the other user's link: $(ls -l "$shots/main-dialog.png" 2>&1))"
        touch "$work/ninja.go"
        exit_code_within "$pid" "$patience"
        check "$what: ends with 0 ($code)" eval '[ "$code" = 0 ] || { indented "$log"; false; }'
        check "  root's file that the link named is untouched ($(file -b "$victim"))" eval '[ "$(cat "$victim")" = "root'"'"'s own notes" ]'
        check "  the picture is root's own PNG file in $shots" \
            eval '[ -f "$shots/main-dialog.png" ] && [ ! -L "$shots/main-dialog.png" ] && [ -O "$shots/main-dialog.png" ] && [[ $(file -b "$shots/main-dialog.png") == PNG* ]] || { ls -l "$shots"; false; }'
    done

    # --- The run command's persistent prefix keeps its Wine server's folder in
    # its state folder, not in TMPDIR: run in a Wine session (its display),
    # with a sticky TMPDIR, it leaves nothing there; once the other user has
    # taken the name of that server's folder in TMPDIR (as after a clean-up of
    # /tmp), it still runs.
    here_tmp=$work/here-tmp
    mkdir -m 1777 "$here_tmp" && chmod 1777 "$here_tmp"
    run_here() {
        code=0
        env -u DISPLAY TMPDIR="$here_tmp" "$source_dir/scripts/wine-session.sh" "$build" \
            env TMPDIR="$here_tmp" "$source_dir/scripts/wine-here.sh" --state "$work/here-state" "$build" "$build/bin/exit_with.exe" 7 \
            </dev/null >"$work/here.log" 2>&1 || code=$?
    }
    run_here
    check "wine-here.sh runs its program, which ends with 7 ($code)" eval '[ "$code" = 7 ] || { indented "$work/here.log"; false; }'
    check "  and leaves nothing in TMPDIR ($(ls -A "$here_tmp" | tr '\n' ' '))" eval '[ -z "$(ls -A "$here_tmp")" ]'
    server=$(cat "$work/here-state/unmanaged/wineserver" 2>/dev/null)
    if [[ $server =~ ^wine-[A-Za-z0-9]{6}$ ]]; then
        rm -rf "${here_tmp:?}/$server"
        as_other mkdir -m 0700 "$here_tmp/$server"
        echo "      ($other made $here_tmp/$server, the name of the prefix's server folder)"
    fi
    run_here
    check "  it runs again, once $other has taken that name in TMPDIR (exit code $code)" eval '[ "$code" = 7 ] || { indented "$work/here.log"; false; }'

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
        check "run.sh in $other's clone with a build/ ($mode) of root's ends with the build's one line naming build/ and root (exit code $code)" \
            eval '[ "$code" -ne 0 ] && [ "$(grep -c "" "$work/run.err")" -eq 1 ] && grep -q -F "run.sh: cannot build in $users_clone/build: it belongs to root" "$work/run.err" || { cat "$work/run.out" "$work/run.err"; false; }'
    done
    # Root's commands in that clone (sudo scripts/run.sh, say): each says in one
    # line to run it as its owner without sudo, and makes nothing there.
    rm -rf "$users_clone/build"
    for row in "scripts/run.sh" "scripts/build.sh|windows" "scripts/build.sh|--writable" "scripts/test.sh" \
               "scripts/release.sh" "scripts/screenshots.sh" "scripts/bench.sh" "scripts/install-deps.sh" \
               "scripts/wine-base.sh|build/windows"; do
        IFS='|' read -r -a args <<<"$row"
        code=0
        env -C "$users_clone" "${args[@]}" >"$work/run.out" 2>"$work/run.err" </dev/null || code=$?
        check "root's ${row//|/ } in $other's clone says in one line to run it as $other, without sudo ($code), and makes nothing" \
            eval '[ "$code" -ne 0 ] && [ "$(cat "$work/run.out" "$work/run.err" | grep -c "")" -eq 1 ] && grep -q -F "${args[0]##*/}: will not run as root: the clone belongs to $other; run it as $other, without sudo" "$work/run.err" && [ -z "$(find "$users_clone" -user root)" ] || { cat "$work/run.out" "$work/run.err"; find "$users_clone" -user root; false; }'
    done
}
if other_user; then
    echo "another user for the test: $other"
    cases_with_other_user
else
    echo "skip: the cases with another user (only root can make one, with useradd)"
fi

# --- Folders that every user may write in, with and without the sticky bit.
release open --out "$work/open/rel"
check "a release into $work/open/rel, under a folder every user may write, is refused" \
    refused_with open "$work/open" "may be written by every user"
check "  and nothing was made there" eval '[ -z "$(ls -A "$work/open")" ]'
release sticky --out "$work/sticky/rel"
check "a release into $work/sticky/rel, under a sticky folder, is made ($code)" \
    eval '[ "$code" -eq 0 ] && [ -s "$work/sticky/rel/SHA256SUMS" ] || { cat "$work/sticky.log"; false; }'

# --- A TMPDIR that every user may write in.
mkdir -m 0777 "$work/open-tmp" && chmod 0777 "$work/open-tmp"
tmpdir_refused "$work/open-tmp" "$work/open-tmp may be written by every user (mode 777, not sticky)"
# (Two levels down: every folder above is looked at, not the nearest alone.)
mkdir -p "$work/open-tmp/deep/er"
tmpdir_refused "$work/open-tmp/deep/er" "$work/open-tmp may be written by every user (mode 777, not sticky)"

# --- A new temporary folder of a mode or a link (odd_mktemp, above).
odd_mktemp mode
odd_mktemp link

# --- A state folder that run.sh makes is checked once it is made: a
# stand-in mkdir first on PATH makes it, then opens it to every user (as
# another user's chmod could not, but a bug that skipped the check would
# not see): refused with one line, before anything is built.
mkdir -p "$work/open-mkdir"
printf '#!/bin/bash\n%q "$@" || exit\nfor last; do :; done\nchmod 0777 -- "$last"\n' "$(command -v mkdir)" >"$work/open-mkdir/mkdir"
chmod +x "$work/open-mkdir/mkdir"
code=0
out=$(env -u DISPLAY PATH="$work/open-mkdir:$PATH" "$source_dir/scripts/run.sh" --state "$work/sticky/opened" 2>&1 </dev/null) || code=$?
check "a state folder opened to all once made is refused with one line ($code)" \
    eval '[ "$code" -ne 0 ] && [ "$(grep -c "" <<<"$out")" -eq 1 ] && grep -q -F "$work/sticky/opened may be written by every user" <<<"$out" || { echo "$out"; false; }'

# --- No mark is on a command line, where every user could read it and give
# it to a process of theirs: the arguments of every command that a Wine
# session starts hold none.
: >"$work/arguments"
code=0
env -u DISPLAY PATH="$work/recording:$PATH" "$source_dir/scripts/wine-session.sh" "$build" true </dev/null >"$work/session.log" 2>&1 || code=$?
marks_shown=$(tr '\0' '\n' <"$work/arguments" | grep -m 3 '^PELNO_[A-Z_]*[A-Za-z0-9]*=')
check "a Wine session ($code) puts no mark on a command line ($marks_shown)" \
    eval '[ "$code" -eq 0 ] && [ -z "$marks_shown" ] || { cat "$work/session.log"; false; }'
finish
