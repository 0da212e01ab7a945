#!/usr/bin/env bash
# Every shell file of the sources passes shellcheck (-x, following what it
# sources, at its default severity, with the settings in .shellcheckrc):
# each tracked file named *.sh or starting with a shell's "#!" line (git's
# list; without git, every such file but for build/). And every "shellcheck
# disable" there, and in .shellcheckrc, says why on its line ("# why").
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

shellcheck --version | sed -n "s/^version: /shellcheck /p"
# (One file a shellcheck, side by side: a whole run takes some 13 s alone.)
xargs -0 -n 1 -P "$(nproc)" shellcheck -x -f gcc -- <"$work/files" >"$work/found" 2>&1
code=$?
if [ "$code" -eq 0 ] && [ ! -s "$work/found" ]; then
    pass "shellcheck finds nothing in them"
else
    fail "shellcheck (exit code $code) finds:"
    indented "$work/found"
fi

# A disable with no "# why" after its codes.
xargs -0 grep -n -H -E '^\s*#\s*shellcheck\s.*disable=' -- <"$work/files" >"$work/disables"
grep -n -H -E '^\s*disable=' .shellcheckrc >>"$work/disables" 2>/dev/null
unexplained=$(grep -v -E 'disable=[A-Z0-9,]+\s+#\s*\S' "$work/disables")
check "each of the $(grep -c '' "$work/disables") disables says why on its line${unexplained:+:$'\n'$unexplained}" test -z "$unexplained"
finish
