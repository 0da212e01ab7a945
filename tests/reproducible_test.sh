#!/usr/bin/env bash
# Builds Pelno.exe again from a copy of the sources in another folder, in
# another build folder, with another umask, time zone and locale, and makes
# its release there with the copy's scripts/release.sh; checks that both
# are byte for byte the ones built here, and the release that this build
# gives: no time stamps, build paths, file modes or local settings in them.
# The other folder's name has spaces, Cyrillic, CJK and a character beyond
# the Basic Multilingual Plane, as a user's home folder may; a Windows test
# program built there runs from there and passes on its own report. (That
# build compiles only what the release and that program need: GoogleTest,
# which is no part of a release, is taken as this build made it.)
#
# Runs in a Wine session (scripts/wine-session.sh).
#
#   reproducible_test.sh SOURCE_DIR BUILT_EXE BUILD_FOLDER BUILD_TYPE GTEST_FOLDER
set -uo pipefail
# shellcheck disable=SC2034 # build is read in the eval of a check below
source_dir=$1 built=$2 build=$3 build_type=$4 gtest=$5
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
# Each release is made by the copy's release command: no other run's
# release in the clone under test holds it up.
release() { # BUILD_FOLDER DIST [ENV...]
    local from=$1 out=$2
    shift 2
    "$@" "$elsewhere/scripts/release.sh" --dirty --from-build "$from" --out "$out" >>"$work/build.log" 2>&1
}
second_build() {
    (
        umask 077
        "${other_env[@]}" cmake -S "$elsewhere" -B "$other_build" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$elsewhere/cmake/mingw-i686.cmake" -DPELNO_GTEST_BUILT="$gtest" \
            -DCMAKE_BUILD_TYPE="$build_type" >"$work/build.log" 2>&1 \
            && "${other_env[@]}" cmake --build "$other_build" --parallel --target Pelno dice_line_test >>"$work/build.log" 2>&1 \
            && release "$other_build" "$work/again" "${other_env[@]}"
    ) || { cat "$work/build.log"; return 1; }
}
check "the second build and its release, elsewhere" second_build || { finish; exit; }
dist=$work/here
check "this build's release" eval 'release "$build" "$dist" || { cat "$work/build.log"; false; }' || { finish; exit; }

# The archive of each release folder (its name says whether the work tree
# was modified, and the copy is no git checkout), and BUILDINFO but for the
# commit and work tree lines, which the copy cannot know.
archive() { awk 'NR == 1 {print $2}' "$1/SHA256SUMS"; }
built_zip=$dist/$(archive "$dist")
again_zip=$work/again/$(archive "$work/again")
strip_origin() { grep -v -E '^(commit|work tree): ' "$1"; }
strip_origin "$dist/BUILDINFO" >"$work/BUILDINFO.here"
strip_origin "$work/again/BUILDINFO" >"$work/BUILDINFO.again"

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
    eval '! stat -c "%a %n" "$work/again"/* | grep -v "^644 "'
finish
