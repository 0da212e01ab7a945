#!/usr/bin/env bash
# Where scripts/release.sh may put a release: the release of the build,
# made with --from-build into folders of the test's own, by a copy of the
# scripts in a clone of the test's own (so that a fault can harm only
# that); the first, into a new folder, is the one that every other must
# equal.
#   - Refused, with one line naming the folder and what in it is no
#     release's, and every file as it was: a user's file beside a release,
#     a hidden file, a folder inside, a FIFO and a symlink with the names of
#     a release's files, a file (and a file where its folder would be), a
#     symlink (also as "link/"), a path with a line break that names an
#     earlier release's folder before the break,
#     the clone itself ("--out ." in it), the folder that holds the clone,
#     the default dist/ holding a user's file, the home folder, "/"; as
#     root also another user's folder, and a path through another user's
#     symlink. An empty value, or one that begins with "-", refused with
#     the option's name.
#   - Refused with one line, nothing made: --from-build a folder under one
#     that every user may write, two levels up; as root also a build folder
#     of another user's, a build's file of another user's, and another
#     user's build folder whose README.txt they turn into a
#     symlink to a file of root's once the release has checked it (a
#     stand-in mktemp holds the release at its working folder meanwhile);
#     --out through a new folder of a sticky folder that another user makes
#     first, while a stand-in mkdir holds the release.
#   - Made: a new folder (also where its folders are missing too), again
#     into it, an empty folder, an earlier release of another version, the
#     default dist/.
#   - Interrupted while it replaces (SIGKILL, SIGTERM, SIGINT, SIGHUP), stopped by
#     an mv first on PATH that blocks at the move into or out of the
#     folder: the earlier release stays whole, at the folder or beside it,
#     and the next release puts it right.
#   - Ctrl+C while the new release is moved in, by a move that goes on when
#     Ctrl+C comes: it ends at once with 130, the earlier release whole in
#     its folder, ten times in a row.
#   - Two at once into one folder, from one clone and from two: the second
#     says that it waits, and waits; then 20 pairs started together, each
#     giving the release.
#
# The last two, case two_at_once; the rest, case replace: each a test of its
# own, side by side.
#
#   release_out_test.sh SOURCE_DIR BUILD_FOLDER CASE
set -uo pipefail
source_dir=$1 build=$2 test_case=$3
source "$(dirname "$0")/checks.sh"
case $test_case in
    replace|two_at_once) ;;
    *) echo "FAIL: no case '$test_case' here"; exit 1 ;;
esac
# (In /tmp, whatever TMPDIR is: the other user must reach it, and a
# private TMPDIR would keep them out.)
temp_folder work pelno-release-out /tmp
work=$(realpath "$work")
groups=()
end_groups() {
    local group
    for group in "${groups[@]}"; do kill_group "$group"; done
}
on_exit end_groups

# The files that the test looks after (t) and the test's own (logs, bin).
t=$work/t
mkdir -p "$t" "$work/logs" "$work/bin"
mkdir -m 0700 "$work/tmp"
git clone -q "$source_dir" "$t/holder/clone" || { fail "cloning $source_dir"; finish; exit; }
clone=$t/holder/clone
cp "$source_dir"/scripts/*.sh "$clone/scripts/"
cp "$source_dir"/release/* "$clone/release/"

contents() { (cd "$1" && find . -mindepth 1 -printf '%y %m %P\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k 2); }
holds_release() { # DIR: exactly the build's files, 0644 in a 0755 folder
    local got
    got=$(contents "$1")
    [ "$got" = "$want" ] && [ "$(stat -c %a "$1")" = 755 ] && [ -z "$(find "$1" -type f ! -perm 0644)" ] \
        || { echo "$1 holds:"; echo "$got"; find "$1" -printf '%m %p\n'; return 1; }
}

# Every file and folder the test looks after, with owners, modes, link
# targets and hashes. (The clone's build/ holds no more than the release's
# lock, made by the first release there.)
snapshot() {
    (cd "$t" && find . -path ./holder/clone/build -prune -o -printf '%y %u %m %p %l\n' | LC_ALL=C sort &&
        find . -path ./holder/clone/build -prune -o -type f -exec sha256sum {} + | LC_ALL=C sort -k 2)
}
# release.sh from the clone, from folder CWD, with --dirty --from-build and
# the ARGS; its output (stdout and stderr) in $work/logs/LOG.
release() { # LOG CWD ARGS...
    local log=$work/logs/$1 cwd=$2
    shift 2
    (cd "$cwd" && exec "$clone/scripts/release.sh" --dirty --from-build "$build" "$@") >"$log" 2>&1
}

# The release of the build, into a new folder: names and contents.
reference=$work/reference
release reference "$t" --out "$reference" && [ -n "$(ls "$reference"/*.zip 2>/dev/null)" ] \
    || { fail "the release of $build into a new folder: $(cat "$work/logs/reference")"; finish; exit; }
want=$(contents "$reference")

# --- Fixtures: an earlier release, and the folders it must not replace.
mkdir "$t/release" "$t/home"
cp "$reference"/* "$t/release/"
ln -s release "$t/link"
for name in notes hidden nested fifo linked; do cp -r "$t/release" "$t/$name"; done
echo "the user's notes" >"$t/notes/notes.txt"
: >"$t/hidden/.keep"
mkdir "$t/nested/old"
rm "$t/fifo/BUILDINFO" "$t/linked/SHA256SUMS"
mkfifo "$t/fifo/BUILDINFO"
ln -s "$t/plain" "$t/linked/SHA256SUMS"
cp -r "$t/release" "$t/rel-old"
echo "a file" >"$t/plain"
echo "export LANG=C.UTF-8" >"$t/home/.profile"
mkdir "$clone/dist"
echo "the user's notes" >"$clone/dist/notes.txt"

if [ "$test_case" = replace ]; then
    # "/" is root's: root is told of its first entry, anyone else of its owner.
    first_of_root=$(find / -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | head -n 1)
    [ "$(id -u)" -eq 0 ] || first_of_root="belongs to root"
    refused=(
        "a user's file beside a release|$t|$t/notes|notes|notes.txt"
        "a hidden file beside a release|$t|$t/hidden|hidden|.keep"
        "a folder beside a release|$t|$t/nested|nested|old"
        "a FIFO named BUILDINFO|$t|$t/fifo|fifo|BUILDINFO, which is a fifo, where a release has a regular file"
        "a symlink named SHA256SUMS|$t|$t/linked|linked|SHA256SUMS, which is a symbolic link, where a release has a regular file"
        "a path with a line break after an earlier release's folder|$t|--out's value|$t/rel-old<LF>new|holds a control character"
        "a file, not a folder|$t|$t/plain|plain|not a folder"
        "a file where its folder would be|$t|$t/plain/dist|plain/dist|$t/plain is not a folder"
        "a symlink to a release|$t|$t/link|link|symlink"
        "a symlink named with a slash|$t|$t/link|link/|symlink"
        "the clone itself, as . in it|$clone|$clone|.|$(find "$clone" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | head -n 1)"
        "the folder that holds the clone|$clone|$t/holder|..|clone"
        "the default dist/, holding a user's file|$clone|$clone/dist||notes.txt"
        "the home folder|$t|$t/home|~|.profile"
        "/|$t|/|/|$first_of_root"
    )
    if [ "$(id -u)" -eq 0 ]; then
        mkdir "$t/theirs" "$t/elsewhere"
        cp "$reference"/* "$t/theirs/"
        cp -r "$t/release" "$t/elsewhere/dist"
        chown -R nobody "$t/theirs"
        ln -s elsewhere "$t/their-link"
        chown -h nobody "$t/their-link"
        refused+=("a folder of another user's|$t|$t/theirs|theirs|belongs to nobody"
                  "a path through another user's symlink|$t|$t/their-link/dist|their-link/dist|$t/their-link")
    else
        echo "skip: a folder of another user's and a symlink of another user's: only root can make them"
    fi

    # (A misuse's output is its line and the usage, which is not counted.)
    "$clone/scripts/release.sh" --help >"$work/usage"
    # shellcheck disable=SC2034 # read in the eval of a check below
    root_before=$(find / -mindepth 1 -maxdepth 1 -printf '%y %f\n' | LC_ALL=C sort)
    for row in "${refused[@]}"; do
        IFS='|' read -r what cwd dir out entry <<<"$row"
        out=${out//<LF>/$'\n'}
        before=$(snapshot)
        case $out in
            '') release refused "$cwd" ;;
            '~') (HOME=$t/home; release refused "$cwd" --out ~) ;;
            *) release refused "$cwd" --out "$out" ;;
        esac
        code=$?
        one_line() {
            local log=$work/logs/refused
            [ "$code" -ne 0 ] && [ "$(grep -v -x -F -f "$work/usage" "$log" | grep -c -v '^release.sh: waiting for ')" -eq 1 ] && grep -q -F -- "$dir" "$log" && grep -q -F -- "$entry" "$log" \
                || { echo "exit code $code, output:"; cat "$log"; return 1; }
        }
        check "$what (${out//$'\n'/\\n}): refused with one line naming $dir and $entry" one_line
        check "$what: every file as it was" eval '[ "$(snapshot)" = "$before" ] || { diff <(echo "$before") <(snapshot); false; }'
    done
    check "/ as it was, nothing written in it" \
        eval '[ "$(find / -mindepth 1 -maxdepth 1 -printf "%y %f\n" | LC_ALL=C sort)" = "$root_before" ] || { find / -mindepth 1 -maxdepth 1 -newer "$t/plain"; false; }'

    # An option's value that is empty or looks like an option.
    for row in "--out|" "--out|--dirty" "--from-build|" "--from-build|-x"; do
        IFS='|' read -r option value <<<"$row"
        # shellcheck disable=SC2034 # read in the eval of a check below
        before=$(snapshot)
        (cd "$t" && exec "$clone/scripts/release.sh" --dirty "$option" "$value" --out "$t/value") >"$work/logs/value" 2>&1
        code=$?
        names_option() {
            [ "$code" -eq 2 ] && head -n 1 "$work/logs/value" | grep -q -F -- "release.sh: $option needs a value" \
                || { echo "exit code $code, output:"; cat "$work/logs/value"; return 1; }
        }
        check "$option '$value': refused with exit code 2, naming $option" names_option
        check "$option '$value': nothing made" eval '[ "$(snapshot)" = "$before" ] || { diff <(echo "$before") <(snapshot); false; }'
    done

    # --- A build folder that another user could change, or a build's file
    # that is not the user's own. (The fixtures hold the build's Pelno.exe,
    # README.txt and its description, which names them.)
    build_copy() { # FOLDER
        mkdir -p "$1/release" "$1/bin"
        cp "$build/bin/Pelno.exe" "$1/bin/"
        cp "$build/release/README.txt" "$1/release/"
        sed -e "s|^exe=.*|exe=$1/bin/Pelno.exe|" -e "s|^readme=.*|readme=$1/release/README.txt|" \
            "$build/release/inputs" >"$1/release/inputs"
    }
    build_copy "$t/open/deeper/build"
    chmod 0777 "$t/open"
    from_build_cases=("a build folder under one that every user may write, two levels up|$t/open/deeper/build|$t/open may be written by every user")
    if other_user; then
        # (So that the other user can get to their folders in the test's.)
        chmod 0755 "$work" "$t"
        build_copy "$t/their-build"
        chown -R "$other:$other" "$t/their-build"
        build_copy "$t/mine-build"
        chown "$other" "$t/mine-build/release/inputs"
        from_build_cases+=("a build folder of another user's|$t/their-build|$t/their-build belongs to $other"
                           "a build's file of another user's|$t/mine-build|$t/mine-build/release/inputs: it belongs to $other")
    else
        echo "skip: a build folder and a build's file of another user's: only root can make another user"
    fi
    for row in "${from_build_cases[@]}"; do
        IFS='|' read -r what from says <<<"$row"
        # shellcheck disable=SC2034 # read in the eval of a check below
        before=$(snapshot)
        (cd "$t" && exec "$clone/scripts/release.sh" --dirty --from-build "$from" --out "$t/from-build") >"$work/logs/from-build" 2>&1
        code=$?
        from_build_refused() {
            local log=$work/logs/from-build
            [ "$code" -ne 0 ] && [ "$(grep -c -v '^install-deps.sh: \|^release.sh: waiting for ' "$log")" -eq 1 ] && grep -q -F -- "$says" "$log" \
                || { echo "exit code $code, output:"; cat "$log"; return 1; }
        }
        check "--from-build $what: refused with one line: $says" from_build_refused
        check "--from-build $what: nothing made, every file as it was" \
            eval '[ ! -e "$t/from-build" ] && [ "$(snapshot)" = "$before" ] || { diff <(echo "$before") <(snapshot); false; }'
    done

    # The other user turns the README.txt of their build into a link
    # to a file of root's, once the release has checked the build: a stand-in
    # mktemp holds the release where it makes its working folder until then.
    if [ -n "$other" ]; then
        head -c 18 /dev/urandom | base64 >"$work/secret"
        chmod 0600 "$work/secret"
        mkdir "$work/hold-bin"
        {
            echo '#!/bin/bash'
            printf 'printf "%%s\\n" "$*" >>%q\n' "$work/mktemp.log"
            printf 'if [[ " $* " == *.pelno-release.* ]] && [ ! -e %q ]; then\n' "$work/held"
            printf '    echo $$ >%q\n    while [ ! -e %q ]; do sleep 0.05; done\nfi\n' "$work/held" "$work/go"
            printf 'exec %q "$@"\n' "$(command -v mktemp)"
        } >"$work/hold-bin/mktemp"
        chmod +x "$work/hold-bin/mktemp"
        (cd "$t" && PATH=$work/hold-bin:$PATH exec "$clone/scripts/release.sh" --dirty --from-build "$t/their-build" --out "$t/from-theirs") \
            >"$work/logs/from-theirs" 2>&1 &
        releasing=$!
        wait_for "$patience" eval '[ -s "$work/held" ] || gone "$releasing"'
        if [ -s "$work/held" ]; then
            as_other ln -s "$work/secret" "$t/their-build/release/.swap" && as_other mv -T "$t/their-build/release/.swap" "$t/their-build/release/README.txt" \
                && echo "held at the working folder: $other renamed a link to $work/secret onto their README.txt" \
                || fail "held at the working folder, $other could not put a link in place of their README.txt"
        fi
        touch "$work/go"
        exit_code_within "$releasing" "$patience"
        check "--from-build $other's folder, its README.txt swapped for a link after the check: refused with one line naming it and $other (exit code $code)" \
            eval '[ "$code" != 0 ] && [ "$(grep -c -v "^install-deps.sh: " "$work/logs/from-theirs")" -eq 1 ] && grep -q -F "$t/their-build belongs to $other" "$work/logs/from-theirs" || { cat "$work/logs/from-theirs"; false; }'
        check "  root's file is published nowhere ($(grep -r -l -F -- "$(cat "$work/secret")" "$t" 2>/dev/null | paste -sd ' '))" \
            eval '! grep -r -q -F -- "$(cat "$work/secret")" "$t"'

        # A new folder on the way to --out, in a sticky folder: the other user
        # makes it first, as theirs, while a stand-in mkdir holds the release
        # just before it makes the folder. Refused, nothing of root's made in
        # it (the stand-in mktemp records where temporary folders are made).
        mkdir -m 1777 "$t/sticky" && chmod 1777 "$t/sticky"
        {
            echo '#!/bin/bash'
            echo 'for a; do :; done'
            printf 'if [ "$a" = %q ] && [ ! -e %q ]; then\n' "$t/sticky/new" "$work/held-mkdir"
            printf '    echo $$ >%q\n    while [ ! -e %q ]; do sleep 0.05; done\nfi\n' "$work/held-mkdir" "$work/go-mkdir"
            printf 'exec %q "$@"\n' "$(command -v mkdir)"
        } >"$work/hold-bin/mkdir"
        chmod +x "$work/hold-bin/mkdir"
        (cd "$t" && PATH=$work/hold-bin:$PATH exec "$clone/scripts/release.sh" --dirty --from-build "$build" --out "$t/sticky/new/dist") \
            >"$work/logs/sticky" 2>&1 &
        releasing=$!
        wait_for "$patience" eval '[ -s "$work/held-mkdir" ] || gone "$releasing"'
        if [ -s "$work/held-mkdir" ]; then
            as_other mkdir -m 0777 "$t/sticky/new" && echo "held at the folder's making: $other made $t/sticky/new" \
                || fail "held at the folder's making, $other could not make $t/sticky/new"
        fi
        touch "$work/go-mkdir"
        exit_code_within "$releasing" "$patience"
        check "--out through a new folder of a sticky folder, made by $other meanwhile: refused with one line naming it and $other (exit code $code)" \
            eval '[ "$code" != 0 ] && [ "$(grep -c -v "^install-deps.sh: " "$work/logs/sticky")" -eq 1 ] && grep -q -F "$t/sticky/new" "$work/logs/sticky" && grep -q -F "$other" "$work/logs/sticky" || { cat "$work/logs/sticky"; false; }'
        check "  nothing of root's in it, nor ever made there ($(grep -F "$t/sticky/new/" "$work/mktemp.log" | paste -sd ' '))" \
            eval '[ -z "$(find "$t/sticky/new" -mindepth 1 2>/dev/null)" ] && ! grep -q -F "$t/sticky/new/" "$work/mktemp.log"'
        chmod 0700 "$work"
    fi

fi
# --- Made, and made again.
nothing_beside() { # DIR: nothing in its folder but what was there and DIR
    local extra
    extra=$(find "$(dirname "$1")" -mindepth 1 -maxdepth 1 -name ".$(basename "$1")*")
    [ -z "$extra" ] || { echo "beside it: $extra"; return 1; }
}
made() { # WHAT LOG DIR, with code the exit code
    # shellcheck disable=SC2034 # read in the eval of a check below
    made_log=$work/logs/$2
    check "$1: exit code 0" eval '[ $code -eq 0 ] || { cat "$made_log"; false; }'
    check "$1: $3 holds exactly the build's release, 0644 in a 0755 folder" holds_release "$3"
    check "$1: nothing left beside it" nothing_beside "$3"
}
if [ "$test_case" = replace ]; then
    mkdir "$t/empty" "$t/older"
    : >"$t/older/Pelno-0.9-win32.zip"
    : >"$t/older/SHA256SUMS.asc"
    : >"$t/older/BUILDINFO"
    made_cases=(
        "a new folder|$t/fresh|$t/fresh"
        "the same folder again|$t/fresh|$t/fresh"
        "a new folder whose folders are missing too|$t/new/deeper/dist|$t/new/deeper/dist"
        "an empty folder|$t/empty|$t/empty"
        "an earlier signed release of another version|$t/older|$t/older"
    )
    for row in "${made_cases[@]}"; do
        IFS='|' read -r what out dir <<<"$row"
        existed=
        [ ! -e "$dir" ] || existed=1
        release made "$t" --out "$out"
        code=$?
        made "$what" made "$dir"
        if [ -n "$existed" ]; then
            check "$what: it says what it replaces" grep -F "release.sh: replacing " "$work/logs/made"
        fi
    done
    rm "$clone/dist/notes.txt"
    release made "$clone"
    code=$?
    made "the default dist/, once it holds no user's file" made "$clone/dist"
fi

# --- Interrupted while it replaces. The mv first on PATH stops once, at
# the move whose first (the earlier release away) or last operand (the new
# one in) is the folder, until told to go on.
cat >"$work/bin/mv" <<EOF
#!/bin/bash
operands=()
for a; do [[ \$a == -* ]] || operands+=("\$a"); done
case \$STOP_AT in first) at=\${operands[0]} ;; *) at=\${operands[-1]} ;; esac
if [ "\$at" = "\$STOP_DIR" ] && [ ! -e "\$STOP_FLAG" ]; then
    [ -z "\${STOP_IGNORING_INT-}" ] || trap '' INT
    echo \$\$ >"\$STOP_FLAG"
    while [ ! -e "\$STOP_FLAG.go" ]; do sleep 0.05; done
fi
exec $(command -v mv) "\$@"
EOF
chmod +x "$work/bin/mv"

# An earlier release unlike the build's, and whole: its own BUILDINFO.
earlier() { # DIR
    mkdir -p "$1"
    cp "$reference"/* "$1/"
    echo "an earlier release" >>"$1/BUILDINFO"
    (cd "$1" && sha256sum -- *.zip BUILDINFO >SHA256SUMS)
}
# Starts release.sh stopped at STOP_AT on DIR, in a process group of its
# own (Ctrl+C at its default); sets pid. Its temporary folders are made in
# the test's, where what SIGKILL leaves goes with the test's.
start_stopped() { # LOG STOP_AT DIR FLAG
    (cd "$t" && PATH=$work/bin:$PATH STOP_AT=$2 STOP_DIR=$3 STOP_FLAG=$4 TMPDIR=$work/tmp \
        as_foreground_job "$clone/scripts/release.sh" --dirty --from-build "$build" --out "$3") >"$work/logs/$1" 2>&1 &
    pid=$!
    groups+=("$pid")
}
whole_somewhere() { # DIR: the earlier release whole at DIR or in a folder beside it
    local folder found=
    while IFS= read -r -d '' folder; do
        [ "$(contents "$folder")" = "$earlier_contents" ] && found+=" $folder"
    done < <(printf '%s\0' "$1"; find "$(dirname "$1")" -mindepth 1 -maxdepth 3 -type d -path "*/.$(basename "$1")*" -print0)
    [ -n "$found" ] || { echo "not at $1 nor beside it:"; find "$(dirname "$1")" -path "*$(basename "$1")*"; return 1; }
    echo "whole in$found"
}
if [ "$test_case" = replace ]; then
    n=0
    for row in "KILL|last" "KILL|first" "TERM|last" "INT|last" "INT|first" "HUP|last"; do
        IFS='|' read -r signal at <<<"$row"
        n=$((n + 1))
        dir=$t/interrupted-$n flag=$work/stop-$n
        earlier "$dir"
        earlier_contents=$(contents "$dir")
        when=$([ "$at" = last ] && echo "moving the new release in" || echo "moving the earlier one out")
        start_stopped interrupted-$n "$at" "$dir" "$flag"
        if ! wait_for "$patience" test -s "$flag"; then
            fail "SIG$signal $when: release.sh never came to that move"
            indented "$work/logs/interrupted-$n"
            continue
        fi
        kill "-$signal" -- "-$pid"
        exit_code_within "$pid" "$patience" 2>/dev/null
        check "SIG$signal $when: it ended ($code), not with 0" eval '[ "$code" != running ] && [ "$code" -ne 0 ]'
        check "SIG$signal $when: the earlier release is whole" whole_somewhere "$dir"
        if [ "$signal" != KILL ]; then
            check "SIG$signal $when: it is back in its folder at once, nothing left beside it" \
                eval '[ "$(contents "$dir")" = "$earlier_contents" ] && nothing_beside "$dir"'
        fi
        release next "$t" --out "$dir"
        code=$?
        made "SIG$signal $when: the next release" next "$dir"
        check "SIG$signal $when: the next release replaced the earlier one, at its place again" \
            grep -F "release.sh: replacing the earlier release in $dir " "$work/logs/next"
    done

    # --- Ctrl+C while the new release is moved in, by a move that goes on when
    # Ctrl+C comes (a program that handles it, one stalled on a file system, or
    # a stand-in whose own child had just ended, which bash takes for a Ctrl+C
    # handled): the release acts on it at once, whatever the move does. Ten
    # times in a row, each a new folder with an earlier release.
    rounds=10 bad='' slowest=0
    for i in $(seq "$rounds"); do
        dir=$t/ctrl-c-$i flag=$work/stop-ctrl-c-$i
        earlier "$dir"
        earlier_contents=$(contents "$dir")
        STOP_IGNORING_INT=1 start_stopped ctrl-c last "$dir" "$flag"
        if ! wait_for "$patience" test -s "$flag"; then
            bad+="round $i: release.sh never came to the move: $(cat "$work/logs/ctrl-c")"$'\n'
            break
        fi
        started=$EPOCHREALTIME
        kill -INT -- "-$pid"
        exit_code_within "$pid" "$patience"
        seconds=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
        slowest=$(awk -v a="$slowest" -v b="$seconds" 'BEGIN { print (b > a ? b : a) }')
        if [ "$code" != 130 ] || [ "$(contents "$dir")" != "$earlier_contents" ] || ! nothing_beside "$dir" >/dev/null; then
            bad+="round $i: exit code $code after $seconds s; $(whole_somewhere "$dir" | paste -sd ' ') $(nothing_beside "$dir" | paste -sd ' ')"$'\n'
            bad+="$(cat "$work/logs/ctrl-c")"$'\n'
            kill_group "$pid"
            break
        fi
    done
    check "Ctrl+C while the new release is moved in, by a move that goes on: it ends with 130, the earlier release whole in its folder, nothing beside it, $rounds times in a row (slowest: $slowest s)" \
        eval '[ -z "$bad" ] || { printf "%s" "$bad"; false; }'

fi
if [ "$test_case" = two_at_once ]; then
    # --- Two at once: the second waits for the first, and says so; from the
    # same clone, and from another clone of the same sources.
    git clone -q "$clone" "$work/other-clone" && cp "$clone"/scripts/*.sh "$work/other-clone/scripts/" \
        && cp "$clone"/release/* "$work/other-clone/release/" || fail "cloning $clone"
    for row in "the same clone|$clone" "another clone|$work/other-clone"; do
        IFS='|' read -r from second_clone <<<"$row"
        dir=$t/both-${from// /-} flag=$work/stop-${from// /-}
        earlier "$dir"
        start_stopped first last "$dir" "$flag"
        first=$pid
        if ! wait_for "$patience" test -s "$flag"; then
            fail "$from: the first release never came to the move into $dir"
            indented "$work/logs/first"
            continue
        fi
        # (Each second release has a log of its own, made before it starts:
        # what is read is never an earlier one's.)
        second_log=$work/logs/second-${from// /-}
        : >"$second_log"
        (cd "$t" && exec "$second_clone/scripts/release.sh" --dirty --from-build "$build" --out "$dir") >>"$second_log" 2>&1 &
        second=$!
        says_wait() { grep -i -q wait "$second_log"; }
        check "$from: a second release meanwhile says it waits" wait_for "$patience" says_wait
        check "$from: on one line" eval '[ "$(grep -c -i wait "$second_log")" -eq 1 ] || { cat "$second_log"; false; }'
        check "$from: and waits: it has not ended" kill -0 "$second"
        touch "$flag.go"
        exit_code_within "$first" "$patience"
        check "$from: then the first one ends with 0 ($code)" eval '[ "$code" = 0 ] || { cat "$work/logs/first"; false; }'
        exit_code_within "$second" "$patience"
        check "$from: and the second one with 0 ($code)" eval '[ "$code" = 0 ] || { cat "$second_log"; false; }'
        check "$from: both done, the folder holds exactly the release, nothing beside it" \
            eval 'holds_release "$dir" && nothing_beside "$dir"'
    done

    # 20 pairs started together.
    dir=$t/pairs bad="" waited=0
    for i in $(seq 20); do
        release pair-a "$t" --out "$dir" &
        a=$!
        release pair-b "$t" --out "$dir" &
        b=$!
        wait "$a"; code_a=$?
        wait "$b"; code_b=$?
        grep -q -i -h wait "$work/logs/pair-a" "$work/logs/pair-b" && waited=$((waited + 1))
        if [ "$code_a" -ne 0 ] || [ "$code_b" -ne 0 ] || ! holds_release "$dir" >/dev/null || ! nothing_beside "$dir" >/dev/null; then
            bad+="pair $i: exit codes $code_a and $code_b; $(holds_release "$dir" | paste -sd ' ') $(nothing_beside "$dir")"$'\n'
            bad+="$(cat "$work/logs/pair-a" "$work/logs/pair-b")"$'\n'
        fi
    done
    check "20 pairs at once into one folder: each exits with 0, leaving exactly the release ($waited of them waited)" \
        eval '[ -z "$bad" ] || { printf "%s" "$bad"; false; }'

fi
finish
