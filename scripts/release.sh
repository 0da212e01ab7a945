#!/usr/bin/env bash
# Makes a release for Windows users in dist/, from the commit checked out:
#   Pelno-<version>-win32.zip  Pelno.exe and README.txt
#   BUILDINFO                  the commit, the build settings and the Debian
#                              packages (and versions) that made the bytes
#   SHA256SUMS                 the archive and BUILDINFO, for sha256sum -c
# The same commit built with the same package versions gives the same bytes,
# so anyone can rebuild a release and compare.
#
#   scripts/release.sh [--dirty] [--out DIR] [--sign CERT.pfx --sign-pass-file FILE]
#                      [--timestamp URL] [--gpg-key KEY [--gpg-pass-file FILE]]
# With uncommitted changes to tracked files it stops, unless given --dirty;
# such a release says so in BUILDINFO and in the archive's name. --out puts
# the release in DIR instead of dist/. The signing options are
# release/sign_release.sh's: Pelno.exe signed with Authenticode, and
# SHA256SUMS with OpenPGP (SHA256SUMS.asc); passwords are read from files
# only. A fault in them stops it with one line, before anything is built,
# and an earlier release in the folder is left as it was until the new one
# is whole.
set -euo pipefail

# Files are named as the caller names them, from the caller's folder.
dirty_ok= out= signing=()
while [ $# -gt 0 ]; do
    case $1 in
        --dirty) dirty_ok=1; shift ;;
        --out)
            [ $# -ge 2 ] || { echo "release.sh: --out needs a folder" >&2; exit 2; }
            out=$(realpath -m -- "$2"); shift 2 ;;
        --sign|--sign-pass-file|--gpg-pass-file)
            signing+=("$1" "$([ -z "${2-}" ] || realpath -m -- "$2")"); shift $(($# >= 2 ? 2 : 1)) ;;
        --timestamp|--gpg-key)
            signing+=("$1" "${2-}"); shift $(($# >= 2 ? 2 : 1)) ;;
        *) echo "usage: scripts/release.sh [--dirty] [--out DIR] [--sign CERT.pfx --sign-pass-file FILE] [--timestamp URL] [--gpg-key KEY [--gpg-pass-file FILE]]" >&2; exit 2 ;;
    esac
done
cd "$(dirname "$0")/.."
out=${out:-$PWD/dist}
changes=$(git status --porcelain --untracked-files=no 2>&1) || { echo "release.sh: not a git checkout: $changes" >&2; exit 1; }
if [ -n "$changes" ] && [ -z "$dirty_ok" ]; then
    echo "release.sh: the work tree has uncommitted changes to tracked files:" >&2
    echo "$changes" >&2
    echo "release.sh: a release is made from a commit: commit or stash them, or give --dirty for a release marked as modified" >&2
    exit 1
fi

scripts/install-deps.sh >&2
[ ${#signing[@]} -eq 0 ] || release/sign_release.sh check "${signing[@]}"
scripts/build.sh windows release

# The new release is made whole beside the old one, then takes its place.
mkdir -p "$(dirname "$out")"
new=$(mktemp -d build/release.new.XXXXXX)
trap 'rm -rf "$new"' EXIT
if [ ${#signing[@]} -eq 0 ]; then
    cp build/windows/dist/* "$new/"
else
    release/sign_release.sh make build/windows/dist "$new" "${signing[@]}"
fi

# Published as they are: readable by all, whatever this shell's umask.
chmod 0755 "$new"
chmod 0644 "$new"/*
if [ -e "$out" ]; then
    echo "release.sh: replacing the earlier release in $out ($(ls "$out" | paste -sd ' '))"
fi
rm -rf "$out"
mv "$new" "$out"
echo "release in $out:"
ls -l "$out" | tail -n +2
echo "SHA256SUMS:"
cat "$out/SHA256SUMS"
