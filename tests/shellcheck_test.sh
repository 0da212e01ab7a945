#!/usr/bin/env bash
# Every shell file of the sources passes shellcheck (-x, following what it
# sources, at its default severity, with the settings in .shellcheckrc):
# each tracked file named *.sh or starting with a shell's "#!" line (git's
# list; without git, every such file but for build/). The same run checks
# fixtures beside them, one finding of each severity (error, warning, info,
# style), each of which it must report: a run that sees less than all of
# them fails. And every "shellcheck disable" there, and in .shellcheckrc,
# says why on its line ("# why").
#
#   tests/shellcheck_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
source "$(dirname "$0")/checks.sh"
cd "$source_dir" || exit 1
temp_folder work pelno-shellcheck

if git rev-parse >/dev/null 2>&1; then
    git ls-files -z >"$work/all"
else
    find . -path ./build -prune -o -type f -printf '%P\0' >"$work/all"
fi
: >"$work/files"
while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue
    if [[ $file == *.sh ]] || head -n 1 -- "$file" 2>/dev/null | grep -q -E '^#!.*\b(ba)?sh\b'; then
        printf '%s\0' "$file" >>"$work/files"
    fi
done <"$work/all"
count=$(tr -c -d '\0' <"$work/files" | wc -c)
check "shell files found: $count" test "$count" -gt 10

# The fixtures, with the project's settings, and the finding that each must
# give (its file, line and code).
fixtures=$work/fixtures
mkdir "$fixtures"
cp .shellcheckrc "$fixtures/"
fixture() { # NAME LINE CODE TEXT
    printf '#!/usr/bin/env bash\n%s\n' "$4" >"$fixtures/$1.sh"
    printf '%s\n' "$fixtures/$1.sh:$2:.*\[$3\]\$" >>"$work/expected"
    printf '%s\0' "$fixtures/$1.sh" >>"$work/files"
}
: >"$work/expected"
fixture error 2 SC1046 'if true; then echo'
fixture warning 2 SC2034 'unused=1'
fixture info 2 SC2086 'echo $1'
fixture style 2 SC2006 'echo `true`'

shellcheck --version | sed -n "s/^version: /shellcheck /p"
# In a few runs side by side: each file is checked on its own (with what it
# sources) in any case, and each run of shellcheck costs some 0.1 CPU-s to
# start.
runs=$(($(nproc) < 4 ? $(nproc) : 4))
xargs -0 -n $(((count + 4 + runs - 1) / runs)) -P "$runs" shellcheck -x -f gcc -- <"$work/files" >"$work/all_found" 2>&1
code=$?
grep -v -F "$fixtures/" "$work/all_found" >"$work/found"
if [ ! -s "$work/found" ] && { [ "$code" -eq 0 ] || [ "$code" -eq 123 ]; }; then
    pass "shellcheck finds nothing in them"
else
    fail "shellcheck (exit code $code) finds:"
    indented "$work/found"
fi
while IFS= read -r expected; do
    check "the same run finds the fixture's ${expected#"$fixtures/"}" grep -x -e "$expected" "$work/all_found"
done <"$work/expected"

# A disable with no "# why" after its codes.
xargs -0 grep -n -H -E '^\s*#\s*shellcheck\s.*disable=' -- <"$work/files" >"$work/disables"
grep -n -H -E '^\s*disable=' .shellcheckrc >>"$work/disables" 2>/dev/null
unexplained=$(grep -v -E 'disable=[A-Z0-9,]+\s+#\s*\S' "$work/disables")
check "each of the $(grep -c '' "$work/disables") disables says why on its line${unexplained:+:$'\n'$unexplained}" test -z "$unexplained"
finish
