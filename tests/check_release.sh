#!/usr/bin/env bash
# Checks the release that the build made: the archive holds exactly
# Pelno.exe and README.txt, its Pelno.exe is the one built (and tested)
# here, and SHA256SUMS verifies the archive and Pelno.exe with sha256sum -c.
#
#   check_release.sh DIST VERSION BUILT_EXE
set -uo pipefail
dist=$1 version=$2 built=$3
source "$(dirname "$0")/checks.sh"

zip=Pelno-$version-win32.zip
check "the archive is named for the version: $zip" test -s "$dist/$zip"
entries=$(zipinfo -1 "$dist/$zip" 2>/dev/null | tr '\n' ' ')
check "it holds exactly Pelno.exe and README.txt (holds: $entries)" test "$entries" = "Pelno.exe README.txt "

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
unzip -q "$dist/$zip" -d "$unpacked"
check "its Pelno.exe is byte for byte the built one" cmp -s "$unpacked/Pelno.exe" "$built"
check "README.txt tells how to check the hash" grep -q -F 'certutil -hashfile Pelno.exe SHA256' "$unpacked/README.txt"
windows_line_ends() { ! grep -q -v $'\r$' "$1"; }
check "README.txt has Windows line ends" windows_line_ends "$unpacked/README.txt"

listed=$(awk '{print $2}' "$dist/SHA256SUMS" | tr '\n' ' ')
check "SHA256SUMS lists the archive and Pelno.exe (lists: $listed)" test "$listed" = "$zip Pelno.exe "
cp "$dist/$zip" "$dist/SHA256SUMS" "$unpacked/"
verified=$(cd "$unpacked" && sha256sum -c SHA256SUMS 2>&1)
check "sha256sum -c verifies both: $(echo $verified)" test "$(grep -c ': OK$' <<<"$verified")" -eq 2

finish
