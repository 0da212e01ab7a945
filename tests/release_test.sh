#!/usr/bin/env bash
# Checks the release that the build made: the folder holds exactly the
# archive, BUILDINFO and SHA256SUMS; the archive holds exactly Pelno.exe
# and README.txt, its Pelno.exe the one built (and tested) here; the folder,
# copied as a user downloads it, verifies with sha256sum -c, and no longer
# does once one byte of a listed file has changed; BUILDINFO names the
# commit and the packages with the versions installed here. The version in
# the archive's name, in BUILDINFO and in README.txt is the one that the
# version resource of the Pelno.exe inside holds, and res/version.h's.
#
#   release_test.sh DIST RC_COMPILER BUILT_EXE SOURCE_DIR BUILD_TYPE
set -uo pipefail
dist=$1 rc=$2 built=$3 source_dir=$4 build_type=$5
source "$(dirname "$0")/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
info=$dist/BUILDINFO

field() { sed -n "s/^$1: //p" "$info"; }
if git -C "$source_dir" rev-parse HEAD >/dev/null 2>&1; then
    check "BUILDINFO names the commit: $(field commit)" test "$(field commit)" = "$(git -C "$source_dir" rev-parse HEAD)"
    if [ -z "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then tree=clean suffix=; else tree=modified suffix=-dirty; fi
    check "BUILDINFO says the work tree is $tree ($(field 'work tree'))" eval '[[ $(field "work tree") == $tree* ]]'
else
    suffix=
fi
# The version is read from the release itself: the one archive's name.
zips=$(cd "$dist" && ls -- *.zip 2>/dev/null)
check "the folder holds one archive ($(tr '\n' ' ' <<<"$zips"))" test "$(wc -w <<<"$zips")" -eq 1
zip=$zips
version=$(sed -n "s/^Pelno-\(.*\)$suffix-win32\.zip\$/\1/p" <<<"$zip")
check "the folder holds exactly the archive, BUILDINFO and SHA256SUMS" \
    test "$(ls "$dist" | sort | tr '\n' ' ')" = "$(printf '%s\n' BUILDINFO SHA256SUMS "$zip" | sort | tr '\n' ' ')"
check "SHA256SUMS lists the archive and BUILDINFO" \
    test "$(awk '{print $2}' "$dist/SHA256SUMS" | tr '\n' ' ')" = "$zip BUILDINFO "

entries=$(zipinfo -1 "$dist/$zip" 2>&1 | tr '\n' ' ')
check "the archive holds exactly Pelno.exe and README.txt (holds: $entries)" test "$entries" = "Pelno.exe README.txt "
# No extra fields (owner, Unix times), which would make the archive depend
# on who built it and when.
extra=$(zipinfo -v "$dist/$zip" 2>&1 | sed -n 's/^ *length of extra field: *//p' | paste -sd ' ')
check "its entries carry no extra fields (lengths: $extra)" test "$extra" = "0 bytes 0 bytes"
mkdir "$work/unpacked"
unzip -q "$dist/$zip" -d "$work/unpacked"
check "its Pelno.exe is byte for byte the built one" cmp "$work/unpacked/Pelno.exe" "$built"

# The version resource, decompiled by the resource compiler.
product_version=$("$rc" -i "$work/unpacked/Pelno.exe" -O rc 2>&1 | sed -n 's/^ *VALUE "ProductVersion", "\(.*\)"$/\1/p')
header_version=$(sed -n 's/^#define PELNO_VERSION "\(.*\)"$/\1/p' "$source_dir/res/version.h")
check "its version resource's ProductVersion ($product_version) is res/version.h's ($header_version)" \
    eval '[ -n "$product_version" ] && [ "$product_version" = "$header_version" ]'
check "the archive's name carries that version ($zip)" test "$version" = "$product_version"
check "BUILDINFO begins with that version ($(head -n 1 "$info"))" \
    test "$(head -n 1 "$info")" = "Pelno $product_version for 32-bit Windows"
readme_names_version() {
    local readme=$work/unpacked/README.txt
    head -n 1 "$readme" | grep -x -F "Pelno $product_version"$'\r' \
        && grep -F "certutil -hashfile Pelno-$product_version-win32.zip" "$readme"
}
check "README.txt names that version and its archive" readme_names_version
check "BUILDINFO gives that Pelno.exe's SHA-256" \
    test "$(field 'Pelno.exe in the archive')" = "sha256 $(sha256sum "$built" | cut -d' ' -f1)"
check "README.txt tells how to check the files" \
    eval 'grep -F "certutil -hashfile Pelno-" "$work/unpacked/README.txt" && grep -F "certutil -hashfile Pelno.exe SHA256" "$work/unpacked/README.txt"'
windows_line_ends() { ! grep -n -v $'\r$' "$1"; }
check "README.txt has Windows line ends" windows_line_ends "$work/unpacked/README.txt"

# As a user downloads it: the published files alone in an empty folder.
verify() { (cd "$1" && sha256sum -c SHA256SUMS); }
mkdir "$work/downloaded"
cp "$dist"/* "$work/downloaded/"
check "sha256sum -c SHA256SUMS passes in a folder of just the published files" verify "$work/downloaded"
for listed in "$zip" BUILDINFO; do
    rm -rf "$work/changed"
    cp -r "$work/downloaded" "$work/changed"
    # Flips the bits of the middle byte.
    size=$(stat -c %s "$work/changed/$listed")
    byte=$(od -An -tu1 -j $((size / 2)) -N1 "$work/changed/$listed" | tr -d ' ')
    printf "\\$(printf '%03o' $((byte ^ 255)))" | dd of="$work/changed/$listed" bs=1 seek=$((size / 2)) conv=notrunc status=none
    check "and fails once one byte of $listed has changed" eval '! verify "$work/changed"'
done

check "BUILDINFO gives the build type ($(field 'build type'))" test "$(field 'build type')" = "$build_type"
check "BUILDINFO gives the archive's entry time" eval '[ -n "$(field "archive entries dated")" ]'
# Each package the way its kind is named in Debian, at the version installed here.
packages=$(sed -n 's/^  \([^ ]*\) \([^ ]*\)$/\1 \2/p' "$info")
for kind in 'g\+\+-mingw-w64-i686-(posix|win32)' 'gcc-mingw-w64-i686-(posix|win32)' binutils-mingw-w64-i686 \
            mingw-w64-i686-dev mingw-w64-common cmake zip; do
    check "BUILDINFO names a package $kind" eval 'grep -E "^$kind " <<<"$packages"'
done
installed_versions() {
    local name recorded wrong=
    while read -r name recorded; do
        [ "$(dpkg-query -W -f='${Version}' "$name" 2>&1)" = "$recorded" ] || wrong+=" $name $recorded"
    done <<<"$packages"
    [ -z "$wrong" ] || { echo "not the installed version:$wrong"; return 1; }
}
check "every package BUILDINFO names has the version that dpkg-query reports here" installed_versions
check "BUILDINFO names no path and no date" eval '! grep -n -E "/(work|tmp|home|root)/|20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]" "$info"'

finish
