#!/usr/bin/env bash
# Builds Pelno.exe and the release archive again from a copy of the sources
# in another folder, in another build folder, with another umask, time zone
# and locale, and checks that both are byte for byte the ones built here: no
# time stamps, build paths, file modes or local settings in them.
#
#   check_reproducible.sh SOURCE_DIR BUILT_EXE DIST BUILD_TYPE
set -euo pipefail
source_dir=$1 built=$2 dist=$3 build_type=$4

work=$(mktemp -d /tmp/pelno-repro.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/elsewhere-src"
if git -C "$source_dir" rev-parse >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf -) \
        | tar -xf - -C "$work/elsewhere-src"
else
    (cd "$source_dir" && tar --exclude=./build -cf - .) | tar -xf - -C "$work/elsewhere-src"
fi

# The second build also runs with another umask, time zone and locale: a
# build that took file modes, local time or collation from its machine would
# differ. Turkish is the locale where i and I do not case-map to each other.
mkdir "$work/locale"
localedef -i tr_TR -f UTF-8 "$work/locale/tr_TR.UTF-8" 2>/dev/null \
    || { echo "FAIL: cannot make the tr_TR.UTF-8 locale"; exit 1; }
other_env=(env LOCPATH="$work/locale" LC_ALL=tr_TR.UTF-8 LANG=tr_TR.UTF-8 TZ=Pacific/Kiritimati)
echo "second build: umask 077, ${other_env[*]:1}; this build: umask $(umask), TZ=${TZ:-} LC_ALL=${LC_ALL:-} LANG=${LANG:-}"
(
    umask 077
    "${other_env[@]}" cmake -S "$work/elsewhere-src" -B "$work/other-build" \
        -DCMAKE_TOOLCHAIN_FILE="$work/elsewhere-src/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE="$build_type" >"$work/build.log" 2>&1 \
        && "${other_env[@]}" cmake --build "$work/other-build" --target Pelno release >>"$work/build.log" 2>&1
) || { echo "FAIL: the second build failed:"; cat "$work/build.log"; exit 1; }

# The archive of each release folder (its name says whether the work tree
# was modified, and the copy is no git checkout), and BUILDINFO but for the
# commit and work tree lines, which the copy cannot know.
archive() { awk 'NR == 1 {print $2}' "$1/SHA256SUMS"; }
built_zip=$dist/$(archive "$dist")
again_zip=$work/other-build/dist/$(archive "$work/other-build/dist")
strip_origin() { grep -v -E '^(commit|work tree): ' "$1"; }
strip_origin "$dist/BUILDINFO" >"$work/BUILDINFO.here"
strip_origin "$work/other-build/dist/BUILDINFO" >"$work/BUILDINFO.again"

status=0
for pair in "$built $work/other-build/bin/Pelno.exe" "$built_zip $again_zip" \
            "$work/BUILDINFO.here $work/BUILDINFO.again"; do
    read -r here again <<<"$pair"
    if cmp "$here" "$again"; then
        echo "reproducible: $(basename "$here"), $(stat -c %s "$here") bytes, identical from $source_dir and $work/elsewhere-src"
    else
        echo "FAIL: $(basename "$here") differs when built elsewhere (another folder, umask, time zone and locale):"
        diff <(od -c "$here") <(od -c "$again") | head -20
        status=1
    fi
done
exit $status
