#!/usr/bin/env bash
# Every command, as the folders hold them (each executable under scripts/,
# release/ and bench/, so that a new one is checked without an edit here),
# run in a copy of the sources without a build folder: --help prints its
# usage on standard output and exits 0; an unknown option is refused by its
# name, with the usage, and exit code 2; and none of them makes anything.
# Then, for the commands that take them: an option given twice is refused
# by its name, and so is a path with a control character in it. And a shell
# test interrupted with Ctrl+C in the middle of a check leaves nothing in
# TMPDIR.
#
#   usage_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
source "$(dirname "$0")/checks.sh"

temp_folder work pelno-usage
logs=$work
copy=$work/clone
mkdir "$copy"
tar -C "$source_dir" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$copy" -xf -
touch "$work/start"

# run NAME ARGS...: the command of that name in the copy, from its top
# folder; its exit code in code, its output in $work/out and $work/err.
run() {
    local command=$1
    shift
    code=0
    (cd "$copy" && exec env -u DISPLAY "./$command" "$@") </dev/null >"$work/out" 2>"$work/err" || code=$?
}
made_nothing() {
    local made
    made=$(cd "$copy" && find . -newer "$work/start" -print | head -n 5)
    [ -z "$made" ] || { echo "made: $made"; return 1; }
}
commands=$(cd "$copy" && find scripts release bench -path scripts/lib -prune -o -type f -perm -u+x -print | LC_ALL=C sort)
[ -n "$commands" ] || fail "no commands found in scripts/, release/ and bench/"

for command in $commands; do
    run "$command" --help
    check "$command --help: its usage on standard output, exit code 0 ($code)" \
        eval '[ "$code" = 0 ] && head -n 1 "$work/out" | grep -q "^usage: $command" || { cat "$work/out" "$work/err"; false; }'
    run "$command" --bogus
    check "$command --bogus: refused by name, with the usage, exit code 2 ($code)" \
        eval '[ "$code" = 2 ] && grep -q -x -F "${command##*/}: unknown option --bogus" "$work/err" && grep -q "^usage: $command" "$work/err" || { cat "$work/out" "$work/err"; false; }'
done
run scripts/release.sh --dirty --help
check "--help after another option: the usage, exit code 0 ($code)" \
    eval '[ "$code" = 0 ] && head -n 1 "$work/out" | grep -q "^usage: scripts/release.sh" || { cat "$work/out" "$work/err"; false; }'
check "none of them made anything" made_nothing

# The libraries in scripts/lib/, run by mistake (as a command, or by bash):
# one line that says so, and exit code 2.
for library in $(cd "$copy" && LC_ALL=C ls scripts/lib/*.sh); do
    for how in "./$library" "bash ./$library"; do
        read -r -a ran <<<"$how"
        code=0
        (cd "$copy" && exec env -u DISPLAY "${ran[@]}" --help) </dev/null >"$work/out" 2>"$work/err" || code=$?
        check "$how --help: one line, that it is a library, exit code 2 ($code)" \
            eval '[ "$code" = 2 ] && [ ! -s "$work/out" ] && [ "$(wc -l <"$work/err")" = 1 ] && grep -q "^$library: a library" "$work/err" || { cat "$work/out" "$work/err"; false; }'
    done
done

# An option given twice, and a control character in a path: each refused
# by name, with exit code 2, before anything is done.
for row in "scripts/run.sh|--state a --state b|--state is given twice" \
           "scripts/wine-here.sh|--state a --state b x y|--state is given twice" \
           "scripts/wine-base.sh|--copy a --copy b x|--copy is given twice" \
           "scripts/release.sh|--out a --out b|--out is given twice" \
           "scripts/release.sh|--dirty --dirty|--dirty is given twice" \
           "scripts/release.sh|--out NL|--out's value holds a control character" \
           "scripts/run.sh|--state=|--state needs a value, not an empty one" \
           "scripts/release.sh|--out=a --out=b|--out is given twice" \
           "scripts/wine-session.sh|--wm=yes x true|--wm takes no value" \
           "scripts/run.sh|--state NL|--state's value holds a control character" \
           "scripts/wine-session.sh|NL true|holds a control character" \
           "scripts/screenshots.sh|NL|holds a control character" \
           "scripts/wine-base.sh|NL|holds a control character" \
           "scripts/take-screenshots.sh|NL NL|holds a control character"; do
    IFS='|' read -r command arguments says <<<"$row"
    read -r -a args <<<"$arguments"
    args=("${args[@]/#NL/$work/with$'\n'newline}")
    run "$command" "${args[@]}"
    check "$command $arguments: refused, saying '$says', exit code 2 ($code)" \
        eval '[ "$code" = 2 ] && grep -q -F -- "$says" "$work/err" || { cat "$work/out" "$work/err"; false; }'
done
check "nor did these" made_nothing
check "and nothing with a line break in its name was made" eval '[ -z "$(find "$work" -name "with*")" ]'

# A test that Ctrl+C interrupts while one of its checks runs (held until the
# signal comes: the check waits for it).
mkdir "$work/tmp"
printf 'source %q\ncheck "a check that waits" env sleep 600\n' "$source_dir/tests/checks.sh" >"$work/interrupted_test.sh"
start_marked interrupted env TMPDIR="$work/tmp" bash "$work/interrupted_test.sh"
in_check() { [ -n "$(ls -A "$work/tmp")" ] && pgrep -g "$pid" -x sleep >/dev/null; }
check "an interrupted test: held in its check" wait_for "$patience" in_check
kill -INT -- "-$pid"
exit_code_within "$pid" "$patience"
check "it ends with 130 ($code)" [ "$code" = 130 ]
check "and leaves nothing in TMPDIR ($(ls -A "$work/tmp" | tr '\n' ' '))" eval '[ -z "$(ls -A "$work/tmp")" ]'
nothing_left "the interrupted test"

finish
