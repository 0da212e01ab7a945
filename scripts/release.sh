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
# the release in DIR instead of dist/; --from-build publishes the release
# that a windows build folder already holds, building nothing and writing
# nothing there. The signing options (release/signing.sh): Pelno.exe signed
# with Authenticode, and SHA256SUMS with OpenPGP (SHA256SUMS.asc);
# passwords are read from files only. A fault in them stops it with one
# line, before anything is built.
#
# A release replaces only a release (release/replace.sh): the folder is
# replaced only if it holds nothing but an earlier release, by renames, so
# that an interrupted release leaves the earlier one as it was. One release
# at a time is made in a clone: a second one waits for the first.
set -euo pipefail
source "$(dirname "$0")/../release/options.sh"
usage="$release_usage
Makes a release in dist/ (or DIR) from the commit checked out; see README.md.
  --from-build BUILD_FOLDER  publish the release that this windows build made
                             (BUILD_FOLDER/dist), without building"
source "$(dirname "$0")/lib.sh"
source "$pelno_root/release/signing.sh"
source "$pelno_root/release/replace.sh"
help_or_usage "$@"
parse_release_options "$@"
cd "$pelno_root"

# One release at a time in this clone. The lock is held on a folder of the
# clone's own, opened for reading: nothing is written for it, and no link
# can redirect it. The commands started below are not given it, so that
# nothing that outlives this one (a gpg-agent) holds it.
exec 9<"$pelno_root/release"
if ! flock -n 9; then
    echo "$me: another release is being made in this clone; waiting for it to end" >&2
    flock 9
fi

build=${from_build:-$pelno_root/build/windows}
release_target "${out:-$pelno_root/dist}"
refuse_unless_release
# The release comes from the build folder, which it leaves alone.
case $target/ in
    "$(realpath -m -- "$build")"/*) die "will not replace $target: it is in the build folder $build, which the release comes from" ;;
esac

if [ -n "$from_build" ]; then
    [ -d "$build/dist" ] || die "$build holds no release (no folder dist): build it first (scripts/build.sh windows)"
    archive=$(cd "$build/dist" && ls -d -- Pelno-*-win32.zip 2>/dev/null) || true
    [ "$(grep -c . <<<"$archive")" -le 1 ] || die "$build/dist is no release: it holds more than one archive ($(paste -sd ' ' <<<"$archive"))"
    for file in "$archive" BUILDINFO SHA256SUMS; do
        is_release_file "$build/dist/$file" || die "$build/dist is no whole release: it lacks ${file:-the archive}"
    done
    for file in "$build/dist"/* "$build/dist"/.*; do
        case ${file##*/} in .|..|'.*') continue ;; esac
        is_release_file "$file" || die "$build/dist is no release: it holds ${file##*/}, which is not a release's file"
    done
    if [[ $archive == *-dirty-win32.zip ]] && [ -z "$dirty_ok" ]; then
        die "the release in $build/dist ($archive) was built from a work tree with uncommitted changes: give --dirty to publish it"
    fi
else
    changes=$(GIT_OPTIONAL_LOCKS=0 git status --porcelain --untracked-files=no 2>&1) || die "not a git checkout: $changes"
    if [ -n "$changes" ] && [ -z "$dirty_ok" ]; then
        echo "$me: the work tree has uncommitted changes to tracked files:" >&2
        echo "$changes" >&2
        die "a release is made from a commit: commit or stash them, or give --dirty for a release marked as modified"
    fi
fi

signing_work=
trap 'rm -rf "$signing_work"; end_release' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
scripts/install-deps.sh >&2 9<&-
! signing_asked || check_signing 9<&-
[ -n "$from_build" ] || scripts/build.sh windows release 9<&-

# The new release is made whole beside the old one, then takes its place.
begin_release
if signing_asked; then
    sign_release "$build/dist" "$swap/new" 8<&- 9<&-
else
    cp -- "$build/dist"/* "$swap/new/"
fi
finish_release
echo "release in $target:"
ls -l -- "$target" | tail -n +2
echo "SHA256SUMS:"
cat -- "$target/SHA256SUMS"
