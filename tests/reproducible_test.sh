#!/usr/bin/env bash
# Builds Pelno.exe and the release archive again from a copy of the sources
# in another folder, in another build folder, with another umask, time zone
# and locale, and checks that both are byte for byte the ones built here: no
# time stamps, build paths, file modes or local settings in them. The other
# folder's name has spaces, Cyrillic, CJK and a character beyond the Basic
# Multilingual Plane, as a user's home folder may; a Windows test program
# built there runs from there and passes on its own report.
#
# Runs in a Wine session (scripts/wine-session.sh).
#
#   reproducible_test.sh SOURCE_DIR BUILT_EXE DIST BUILD_TYPE
set -uo pipefail
source_dir=$1 built=$2 dist=$3 build_type=$4
source "$(dirname "$0")/checks.sh"

temp_folder work pelno-repro /tmp
elsewhere="$work/Проверка 测试 ✓ 🎲/pelno clone"
other_build="$work/Проверка 测试 ✓ 🎲/pelno build"
mkdir -p "$elsewhere"
if git -C "$source_dir" rev-parse >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf -) \
        | tar -xf - -C "$elsewhere"
else
    (cd "$source_dir" && tar --exclude=./build -cf - .) | tar -xf - -C "$elsewhere"
fi

# The second build also runs with another umask, time zone and locale: a
# build that took file modes, local time or collation from its machine would
# differ. Turkish is the locale where i and I do not case-map to each other.
# It is built as the presets are, with Ninja and in parallel.
mkdir "$work/locale"
localedef -i tr_TR -f UTF-8 "$work/locale/tr_TR.UTF-8" 2>/dev/null \
    || { fail "cannot make the tr_TR.UTF-8 locale"; finish; exit; }
other_env=(env LOCPATH="$work/locale" LC_ALL=tr_TR.UTF-8 LANG=tr_TR.UTF-8 TZ=Pacific/Kiritimati)
echo "second build: umask 077, ${other_env[*]:1}; this build: umask $(umask), TZ=${TZ:-} LC_ALL=${LC_ALL:-} LANG=${LANG:-}"
second_build() {
    (
        umask 077
        "${other_env[@]}" cmake -S "$elsewhere" -B "$other_build" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$elsewhere/cmake/mingw-i686.cmake" \
            -DCMAKE_BUILD_TYPE="$build_type" >"$work/build.log" 2>&1 \
            && "${other_env[@]}" cmake --build "$other_build" --parallel --target Pelno release dice_line_test >>"$work/build.log" 2>&1
    ) || { cat "$work/build.log"; return 1; }
}
check "the second build, elsewhere" second_build || { finish; exit; }

# The archive of each release folder (its name says whether the work tree
# was modified, and the copy is no git checkout), and BUILDINFO but for the
# commit and work tree lines, which the copy cannot know.
archive() { awk 'NR == 1 {print $2}' "$1/SHA256SUMS"; }
built_zip=$dist/$(archive "$dist")
again_zip=$other_build/dist/$(archive "$other_build/dist")
strip_origin() { grep -v -E '^(commit|work tree): ' "$1"; }
strip_origin "$dist/BUILDINFO" >"$work/BUILDINFO.here"
strip_origin "$other_build/dist/BUILDINFO" >"$work/BUILDINFO.again"

# Each pair: the file built here, the file built elsewhere.
same() { # HERE AGAIN
    cmp -- "$1" "$2" || { diff <(od -c "$1") <(od -c "$2") | head -20; return 1; }
}
pairs=("$built" "$other_build/bin/Pelno.exe" "$built_zip" "$again_zip"
       "$work/BUILDINFO.here" "$work/BUILDINFO.again")
for ((i = 0; i < ${#pairs[@]}; i += 2)); do
    here=${pairs[i]} again=${pairs[i + 1]}
    check "$(basename "$here"), $(stat -c %s "$here") bytes, is identical built from $source_dir and from $elsewhere (another folder, umask, time zone and locale)" \
        same "$here" "$again"
done
# A Windows test program in that folder, run from its own test folder there
# as CTest runs it.
runs_there() {
    (cd "$other_build/tests" && bash "$source_dir/tests/gtest_report.sh" dice_line_test wine "$other_build/bin/dice_line_test.exe") \
        >"$work/gtest.log" 2>&1 || { tail -n 20 "$work/gtest.log"; return 1; }
}
check "a Windows test program built in that folder runs there and passes" runs_there

# Published as made, whatever the umask it was made under.
check "the release made under umask 077 is readable by all (0644)" \
    eval '! stat -c "%a %n" "$other_build/dist"/* | grep -v "^644 "'
finish
