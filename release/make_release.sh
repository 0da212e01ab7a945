#!/usr/bin/env bash
# Makes the release from the built program: DIST/NAME, a zip archive that
# holds Pelno.exe and README.txt, and DIST/SHA256SUMS for the archive and
# Pelno.exe, in the format that "sha256sum -c" reads. The archive depends
# only on the two files' contents: fixed order, modes and entry times, and
# no extra fields (owner, Unix times).
#
#   make_release.sh PELNO_EXE README_TXT DIST NAME
set -euo pipefail
exe=$1 readme=$2 dist=$3 name=$4

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$exe" "$stage/Pelno.exe"
cp "$readme" "$stage/README.txt"
chmod 0644 "$stage/Pelno.exe" "$stage/README.txt"
# Zip stores local time: every entry 1980-01-01 00:00, the format's first.
export TZ=UTC
touch -d '1980-01-01 00:00:00' "$stage/Pelno.exe" "$stage/README.txt"

mkdir -p "$dist"
rm -f "$dist/$name" "$dist/SHA256SUMS"
(cd "$stage" && zip -X -D -9 -q "$stage/$name" Pelno.exe README.txt)
(cd "$stage" && sha256sum "$name" Pelno.exe) >"$dist/SHA256SUMS.new"
mv "$stage/$name" "$dist/$name"
mv "$dist/SHA256SUMS.new" "$dist/SHA256SUMS"
