#!/usr/bin/env bash
# Builds Pelno.exe and the release archive again from a copy of the sources
# in another folder, in another build folder, with another umask, time zone
# and locale, and checks that both are byte for byte the ones built here: no
# time stamps, build paths, file modes or local settings in them.
#
#   check_reproducible.sh SOURCE_DIR BUILT_EXE BUILT_ZIP BUILD_TYPE
set -euo pipefail
source_dir=$1 built=$2 built_zip=$3 build_type=$4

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

status=0
for pair in "$built $work/other-build/bin/Pelno.exe" "$built_zip $work/other-build/dist/$(basename "$built_zip")"; do
    read -r here again <<<"$pair"
    if cmp "$here" "$again"; then
        echo "reproducible: $(basename "$here"), $(stat -c %s "$here") bytes, identical from $source_dir and $work/elsewhere-src"
    else
        echo "FAIL: $(basename "$here") differs when built in another folder"
        status=1
    fi
done
exit $status
