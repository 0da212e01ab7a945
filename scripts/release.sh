#!/usr/bin/env bash
# Makes a release for Windows users in dist/, from the commit checked out:
#   Pelno-<version>-win32.zip  Pelno.exe and README.txt
#   BUILDINFO                  the commit, the build settings and the Debian
#                              packages (and versions) that made the bytes
#   SHA256SUMS                 the archive and BUILDINFO, for sha256sum -c
# The same commit built with the same package versions gives the same bytes,
# so anyone can rebuild a release and compare.
#
#   scripts/release.sh [--dirty]
# With uncommitted changes to tracked files it stops, unless given --dirty;
# such a release says so in BUILDINFO and in the archive's name.
set -euo pipefail
cd "$(dirname "$0")/.."

dirty_ok=
case ${1:-} in
    --dirty) dirty_ok=1 ;;
    "") ;;
    *) echo "usage: scripts/release.sh [--dirty]" >&2; exit 2 ;;
esac
changes=$(git status --porcelain --untracked-files=no 2>&1) || { echo "release.sh: not a git checkout: $changes" >&2; exit 1; }
if [ -n "$changes" ] && [ -z "$dirty_ok" ]; then
    echo "release.sh: the work tree has uncommitted changes to tracked files:" >&2
    echo "$changes" >&2
    echo "release.sh: a release is made from a commit: commit or stash them, or give --dirty for a release marked as modified" >&2
    exit 1
fi

scripts/install-deps.sh >&2
scripts/build.sh windows release

# Published as they are: readable by all, whatever this shell's umask.
if [ -e dist ]; then
    echo "release.sh: replacing the earlier release in $(pwd)/dist ($(ls dist | paste -sd ' '))"
fi
rm -rf dist
mkdir dist
cp build/windows/dist/* dist/
chmod 0755 dist
chmod 0644 dist/*
echo "release in $(pwd)/dist:"
ls -l dist | tail -n +2
echo "SHA256SUMS:"
cat dist/SHA256SUMS
