#!/usr/bin/env bash
# Makes a release for Windows users in dist/, from the commit checked out:
#   Pelno-<version>-win32.zip  Pelno.exe and README.txt
#   BUILDINFO                  the commit, the build settings and the Debian
#                              packages (and versions) that made the bytes
#   SHA256SUMS                 the archive and BUILDINFO, for sha256sum -c
# The same commit built with the same package versions gives the same bytes,
# so anyone can rebuild a release and compare.
#
# With uncommitted changes to tracked files it stops, unless given --dirty;
# such a release says so in BUILDINFO and in the archive's name. --out puts
# the release in DIR instead of dist/. The signing options (release/
# signing.sh): Pelno.exe signed with Authenticode, and SHA256SUMS with
# OpenPGP (SHA256SUMS.asc); passwords are read from files only. A fault in
# them stops it with one line, before anything is built, and an earlier
# release in the folder is left as it was until the new one is whole.
set -euo pipefail
source "$(dirname "$0")/../release/options.sh"
usage="$release_usage
Makes a release in dist/ (or DIR) from the commit checked out; see README.md."
source "$(dirname "$0")/lib.sh"
source "$pelno_root/release/signing.sh"
help_or_usage "$@"
parse_release_options "$@"
cd "$pelno_root"
out=${out:-$PWD/dist}
changes=$(git status --porcelain --untracked-files=no 2>&1) || die "not a git checkout: $changes"
if [ -n "$changes" ] && [ -z "$dirty_ok" ]; then
    echo "$me: the work tree has uncommitted changes to tracked files:" >&2
    echo "$changes" >&2
    die "a release is made from a commit: commit or stash them, or give --dirty for a release marked as modified"
fi

signing_work= new=
trap 'rm -rf "$signing_work" "$new"' EXIT
scripts/install-deps.sh >&2
! signing_asked || check_signing
scripts/build.sh windows release

# The new release is made whole beside the old one, then takes its place.
mkdir -p "$(dirname "$out")"
new=$(mktemp -d build/release.new.XXXXXX)
if signing_asked; then
    sign_release build/windows/dist "$new"
else
    cp build/windows/dist/* "$new/"
fi

# Published as they are: readable by all, whatever this shell's umask.
chmod 0755 "$new"
chmod 0644 "$new"/*
if [ -e "$out" ]; then
    echo "$me: replacing the earlier release in $out ($(ls "$out" | paste -sd ' '))"
fi
rm -rf "$out"
mv "$new" "$out"
new=
echo "release in $out:"
ls -l "$out" | tail -n +2
echo "SHA256SUMS:"
cat "$out/SHA256SUMS"
