#!/usr/bin/env bash
# Makes a release of this build with scripts/release.sh (--from-build, a
# copy of the release command of the test's own, so that no other run's
# release in this clone holds it up), in a folder of the test's own, and
# checks it: the folder holds exactly the files that release/files lists,
# the archive, README.txt, LICENSE.txt, BUILDINFO and SHA256SUMS; the
# archive holds exactly Pelno.exe, README.txt and LICENSE.txt, its Pelno.exe
# the one built (and tested) here, its LICENSE.txt the MIT licence of
# LICENSE in CRLF, and README.txt and LICENSE.txt beside it are its own; the
# folder, copied as a user downloads it, verifies with sha256sum -c, and no
# longer does once one byte of a listed file has changed; BUILDINFO names
# the commit, the SHA-256 of each file in the archive and the packages with
# the versions installed here. README.txt names the licence, and its check
# steps work in the download folder before anything is unpacked. The
# version in the archive's name, in BUILDINFO and in README.txt is the one
# that the version resource of the Pelno.exe inside holds, and
# res/version.h's. README.txt's headings are underlined to their length,
# and its list of the release's files names each of them, in aligned
# columns. A folder that holds anything else is left as it was. A release
# of a build that is not up to date with its sources is refused, naming
# what Ninja would do. The package list, kept between releases, is made
# again once what makes it changes.
#
#   release_test.sh BUILD_FOLDER
set -uo pipefail
build=$1
inputs=$build/release/inputs
source "$(dirname "$0")/checks.sh"
input() { sed -n "s/^$1=//p" "$inputs"; }
source_dir=$(input source_dir) built=$(input exe) build_type=$(input build_type) rc=$(input rc)
source "$source_dir/release/archive.sh"
# git only reads here: no index refreshed in the tree under test.
export GIT_OPTIONAL_LOCKS=0
temp_folder work pelno-release-test
dist=$work/dist
info=$dist/$release_info
mkdir "$work/own"
cp -r "$source_dir/scripts" "$source_dir/release" "$work/own/"
make_release() { # DIST [BUILD_FOLDER]
    "$work/own/scripts/release.sh" --dirty --from-build "${2:-$build}" --out "$1" >"$work/release.log" 2>&1 \
        || { cat "$work/release.log"; return 1; }
}
check "release.sh makes the release in a new folder" make_release "$dist"

# The release as this test expects it, in order: each file, and where it
# is: in the archive (a), in the folder (f), in a signed release's folder
# only (s). ZIP is the archive itself. (Adding a file to a release is a
# line here and one in release/files.)
expected=("ZIP|f" "Pelno.exe|a" "README.txt|af" "LICENSE.txt|af" "BUILDINFO|f" "SHA256SUMS|f" "SHA256SUMS.asc|s")
# Those of them in WHERE (letters), on one line.
expected() { # WHERE
    local row name at
    for row in "${expected[@]}"; do
        IFS='|' read -r name at <<<"$row"
        [[ $at == *["$1"]* ]] && printf '%s\n' "${name/#ZIP/$zip}"
    done | paste -sd ' '
}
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
in_folder=$(expected f) in_archive=$(expected a) beside=$(expected a | tr ' ' '\n' | grep -x -F -f <(expected f | tr ' ' '\n') | paste -sd ' ')
check "the folder holds exactly $in_folder ($(ls "$dist" | paste -sd ' '))" \
    test "$(ls "$dist" | LC_ALL=C sort | paste -sd ' ')" = "$(tr ' ' '\n' <<<"$in_folder" | LC_ALL=C sort | paste -sd ' ')"
check "SHA256SUMS lists ${in_folder% *}" \
    test "$(awk '{print $2}' "$dist/$release_sums" | paste -sd ' ')" = "${in_folder% *}"

entries=$(zipinfo -1 "$dist/$zip" 2>&1 | paste -sd ' ')
check "the archive holds exactly $in_archive (holds: $entries)" test "$entries" = "$in_archive"
# No extra fields (owner, Unix times), which would make the archive depend
# on who built it and when.
extra=$(zipinfo -v "$dist/$zip" 2>&1 | sed -n 's/^ *length of extra field: *//p' | paste -sd ' ')
check "its entries carry no extra fields (lengths: $extra)" test "$extra" = "$(for _ in $in_archive; do echo 0 bytes; done | paste -sd ' ')"
mkdir "$work/unpacked"
unzip -q "$dist/$zip" -d "$work/unpacked"
check "its Pelno.exe is byte for byte the built one" cmp "$work/unpacked/Pelno.exe" "$built"
check "its LICENSE.txt is the sources' LICENSE with CRLF line ends" \
    eval 'sed "s/\$/\r/" "$source_dir/LICENSE" | cmp - "$work/unpacked/LICENSE.txt"'
check "which is the MIT licence, copyright the Pelno authors" \
    eval 'grep -x "MIT License"$'"'"'\r'"'"' "$work/unpacked/LICENSE.txt" && grep -F "Copyright (c) 2026 the Pelno authors" "$work/unpacked/LICENSE.txt"'
for name in $beside; do
    check "the $name beside the archive is the archive's" cmp "$dist/$name" "$work/unpacked/$name"
    check "BUILDINFO gives the SHA-256 of the archive's $name" \
        test "$(sed -n "s/^$name in the archive: //p" "$dist/$release_info")" = "sha256 $(sha256sum <"$work/unpacked/$name" | cut -d' ' -f1)"
done

# The version resource, decompiled by the resource compiler.
product_version=$("$rc" -i "$work/unpacked/Pelno.exe" -O rc 2>&1 | sed -n 's/^ *VALUE "ProductVersion", "\(.*\)"$/\1/p')
header_version=$(sed -n 's/^#define PELNO_VERSION "\(.*\)"$/\1/p' "$source_dir/res/version.h")
check "its version resource's ProductVersion ($product_version) is res/version.h's ($header_version)" \
    eval '[ -n "$product_version" ] && [ "$product_version" = "$header_version" ]'
check "the archive's name carries that version ($zip)" test "$version" = "$product_version"
file_version=$(field 'file version')
check "BUILDINFO gives the file version that res/version.h's numbers make ($file_version)" \
    test "$file_version" = "$(sed -n 's/^#define PELNO_VERSION_\(MAJOR\|MINOR\|PATCH\|BUILD\) \([0-9]*\).*/\2/p' "$source_dir/res/version.h" | paste -sd.)"
check "BUILDINFO begins with that version ($(head -n 1 "$info"))" \
    test "$(head -n 1 "$info")" = "Pelno $product_version for 32-bit Windows"
tr -d '\r' <"$work/unpacked/README.txt" >"$work/README.unix"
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
# The steps, in the download folder, before anything is unpacked: the hash
# of the archive, by certutil and by PowerShell, is the one SHA256SUMS gives.
before_unpacking() {
    local readme=$work/README.unix
    grep -F "Check the download before you unpack it" "$readme" \
        && grep -x -F "    certutil -hashfile ${zip/-dirty/} SHA256" "$readme" \
        && grep -x -F "    Get-FileHash .\\${zip/-dirty/}" "$readme" \
        && grep -F "Only then unpack" "$readme"
}
check "README.txt's steps check the archive in the download folder before it is unpacked (certutil, Get-FileHash)" before_unpacking
check "README.txt names the MIT licence and LICENSE.txt" eval 'grep -F "MIT licence" "$work/README.unix" && grep -F "LICENSE.txt" "$work/README.unix"'
windows_line_ends() { ! grep -n -v $'\r$' "$1"; }
check "README.txt has Windows line ends" windows_line_ends "$work/unpacked/README.txt"
check "and LICENSE.txt too" windows_line_ends "$work/unpacked/LICENSE.txt"
# Each line of "=" or "-" is as long as the heading above it.
underlines() {
    awk '/^(=+|-+)$/ && NR > 1 && length($0) != length(above) {
             printf "line %d: %d characters under the %d of \"%s\"\n", NR, length($0), length(above), above; bad = 1 }
         { above = $0 } END { exit bad }' "$work/README.unix"
}
check "README.txt's headings are underlined to their length" \
    eval 'underlines && [ "$(head -n 2 "$work/README.unix" | tail -n 1)" = "$(head -n 1 "$work/README.unix" | tr -c "\n" =)" ]'
# The list of the files of a release: a row for each, indented by four, its
# text (and the text of the lines that go on under it) in one column.
listed_names=$(expected fs)
listed_names=${listed_names/"$zip"/${zip/-dirty/}}
file_list() {
    awk -v names="$listed_names" '
        BEGIN { split(names, list, " "); for (i in list) listed[list[i]] = 1 }
        function column(line) { match(line, /[^ ]/); return RSTART }
        /^    [^ ]/ { name = substr($0, 5); sub(/ .*/, "", name)
                      if (name in listed) {
                          rest = substr($0, 5 + length(name)); at = 4 + length(name) + column(rest)
                          printf "%s %d\n", name, at; inside = 1; next } }
        inside && /^      +[^ ]/ { printf "(under it) %d\n", column($0); next }
        { inside = 0 }' "$work/README.unix"
}
aligned() {
    local rows
    rows=$(file_list)
    echo "$rows"
    [ "$(awk '$1 != "(under" { print $1 }' <<<"$rows" | paste -sd ' ')" = "$listed_names" ] \
        && [ "$(awk '{ print $NF }' <<<"$rows" | sort -u | wc -l)" -eq 1 ]
}
check "README.txt lists $listed_names, their text in one column" aligned

# As a user downloads it: the published files alone in an empty folder.
verify() { (cd "$1" && sha256sum -c "$release_sums"); }
mkdir "$work/downloaded"
cp "$dist"/* "$work/downloaded/"
check "sha256sum -c SHA256SUMS passes in a folder of just the published files" verify "$work/downloaded"
# The READMEs' steps: only the archive and SHA256SUMS are downloaded.
mkdir "$work/two-files"
cp "$dist/$zip" "$dist/$release_sums" "$work/two-files/"
check "README.txt's sha256sum step, with just the archive and SHA256SUMS downloaded, ends with 0" \
    eval 'grep -x -F "    sha256sum --check --ignore-missing $release_sums" "$work/README.unix" \
          && (cd "$work/two-files" && sha256sum --check --ignore-missing "$release_sums")'
for listed in ${in_folder% *}; do
    rm -rf "$work/changed"
    cp -r "$work/downloaded" "$work/changed"
    # Flips the bits of the middle byte.
    size=$(stat -c %s "$work/changed/$listed")
    byte=$(od -An -tu1 -j $((size / 2)) -N1 "$work/changed/$listed" | tr -d ' ')
    # shellcheck disable=SC2059 # the format is an octal escape, for the byte it names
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
# A folder that holds more than a release is no release's to replace.
mkdir "$work/notes"
echo "the user's own" >"$work/notes/notes.txt"
cp "$dist/$release_info" "$work/notes/"
refused() {
    # shellcheck disable=SC2010,SC2143 # the test's own file names, none with a line break
    ! make_release "$work/notes" \
        && [ "$(ls "$work/notes" | paste -sd ' ')" = "$release_info notes.txt" ] \
        && [ "$(cat "$work/notes/notes.txt")" = "the user's own" ] && cmp "$dist/$release_info" "$work/notes/$release_info" \
        && [ -z "$(find "$work" -mindepth 1 -maxdepth 1 -name "*pelno-release*")" ] \
        || { echo "the folder holds: $(ls -A "$work/notes" | paste -sd ' '); beside it: $(ls -A "$work" | paste -sd ' ')"; return 1; }
}
check "release.sh refuses a folder that holds a user's file, and leaves it as it was" refused

# A build that is not up to date with its sources: its Pelno.exe older
# than a source of it (a build folder of the test's own, its description
# the real build's).
stale=$work/stale
mkdir -p "$stale/release" "$stale/bin"
cp "$inputs" "$stale/release/"
printf 'rule copy\n  command = cp $in $out\nbuild bin/Pelno.exe: copy pelno.cpp\nbuild Pelno: phony bin/Pelno.exe\n' >"$stale/build.ninja"
touch -d '-1 hour' "$stale/bin/Pelno.exe"
touch "$stale/pelno.cpp"
stale_refused() {
    ! make_release "$work/from-stale" "$stale" >/dev/null && [ ! -e "$work/from-stale" ] \
        && grep -F "the build in $stale is not up to date with its sources" "$work/release.log" \
        && grep -F "cp pelno.cpp bin/Pelno.exe" "$work/release.log" || { cat "$work/release.log"; return 1; }
}
check "a build not up to date with its sources: refused, naming what Ninja would do, nothing made" stale_refused

# The package list, kept in the clone's build/ under its key: a list kept
# under another key is made again; one kept under the key of what makes it
# now is the one that the release gives.
cache=$work/own/build/release-packages
key=$(head -n 1 "$cache")
printf 'key of something else\n  pelno-stale-list 1\n' >"$cache"
check "a package list kept under another key is made again" \
    eval 'make_release "$work/again" && ! grep -F pelno-stale-list "$work/again/$release_info" \
          && [ "$(head -n 1 "$cache")" = "$key" ] && [ "$(tail -n +2 "$cache")" = "$(sed -n "/^  [^ ]* [^ ]*\$/p" "$info")" ]'
printf '%s\n  pelno-kept-list 1\n' "$key" >"$cache"
check "one kept under the key of the tools and dpkg's state now is the one the release gives" \
    eval 'make_release "$work/again" && grep -x -F "  pelno-kept-list 1" "$work/again/$release_info"'

check "BUILDINFO names no path and no date" eval '! grep -n -E "/(work|tmp|home|root)/|20[0-9][0-9]-[0-9][0-9]-[0-9][0-9]" "$info"'

finish
