#!/usr/bin/env bash
# Builds Pelno.exe again from a copy of the sources in another folder, in
# another build folder, and checks that it is byte for byte the one built
# here: no time stamps and no build paths in the file.
#
#   check_reproducible.sh SOURCE_DIR BUILT_EXE BUILD_TYPE
set -euo pipefail
source_dir=$1 built=$2 build_type=$3

work=$(mktemp -d /tmp/pelno-repro.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/elsewhere-src"
if git -C "$source_dir" rev-parse >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 tar -cf -) \
        | tar -xf - -C "$work/elsewhere-src"
else
    (cd "$source_dir" && tar --exclude=./build -cf - .) | tar -xf - -C "$work/elsewhere-src"
fi

cmake -S "$work/elsewhere-src" -B "$work/other-build" \
      -DCMAKE_TOOLCHAIN_FILE="$work/elsewhere-src/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build "$work/other-build" --target Pelno >/dev/null
again="$work/other-build/bin/Pelno.exe"

if cmp "$built" "$again"; then
    echo "reproducible: $(stat -c %s "$built") bytes, identical from $source_dir and $work/elsewhere-src"
else
    echo "FAIL: Pelno.exe differs when built in another folder"
    exit 1
fi
