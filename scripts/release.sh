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
usage="usage: scripts/release.sh [--dirty] [--from-build BUILD_FOLDER] [--out DIR] [--sign CERT.pfx --sign-pass-file FILE [--timestamp URL]] [--gpg-key KEY [--gpg-pass-file FILE]]
Makes a release in dist/ (or DIR) from the commit checked out; see README.md.
  --from-build BUILD_FOLDER  publish the release that this windows build made
                             (BUILD_FOLDER/dist), without building"
source "$(dirname "$0")/lib.sh"
source "$pelno_root/release/replace.sh"
source "$pelno_root/release/signing.sh"
options "--dirty --from-build= --out= --sign= --sign-pass-file= --timestamp= --gpg-key= --gpg-pass-file=" "$@"
[ ${#arguments[@]} -eq 0 ] || misuse "unknown argument ${arguments[0]}"
# Files are taken as the caller names them, from the caller's folder.
for option in from_build out sign sign_pass_file gpg_pass_file; do
    [ -z "${!option}" ] || printf -v "$option" '%s' "$(caller_path "${!option}")"
done
[ -z "$sign" ] || [ -n "$sign_pass_file" ] || misuse "--sign needs --sign-pass-file FILE (the password is read from a file only)"
[ -n "$sign" ] || [ -z "$sign_pass_file$timestamp" ] || misuse "--sign-pass-file and --timestamp go with --sign CERT.pfx"
[ -n "$gpg_key" ] || [ -z "$gpg_pass_file" ] || misuse "--gpg-pass-file goes with --gpg-key KEY"
cd "$pelno_root"

# One release at a time in this clone, on a lock of the clone's own.
with_lock "$pelno_root/build/.locks/release" "another release being made in this clone to end"

build=${from_build:-$pelno_root/build/windows}
release_target "${out:-$pelno_root/dist}"
refuse_unless_release
# The release comes from the build folder, which it leaves alone.
case $target/ in
    "$(realpath -m -- "$build")"/*) die "will not replace $target: it is in the build folder $build, which the release comes from" ;;
esac

# The build's release, whole and nothing else, with a version that its
# Pelno.exe's file version agrees with (the archive's name holds the one,
# BUILDINFO both).
check_built_release() {
    local dist=$build/dist archive= file version numbers wanted
    [ -d "$dist" ] || die "$build holds no release (no folder dist): build it first (scripts/build.sh windows)"
    for file in "$dist"/* "$dist"/.*; do
        case ${file##*/} in .|..|'*'|'.*') continue ;; "$release_info"|"$release_sums"|"$release_signature") ;; *) archive+=" ${file##*/}" ;; esac
        is_release_file "$file" || die "$dist is no release: it holds ${file##*/}, which is not a release's file"
    done
    [[ $archive != " "*" "* ]] || die "$dist is no release: it holds more than one archive ($archive )"
    archive=${archive# }
    for file in "$archive" "$release_info" "$release_sums"; do
        [ -n "$file" ] && is_release_file "$dist/$file" || die "$dist is no whole release: it lacks ${file:-the archive}"
    done
    if [[ $archive == *-dirty-win32.zip ]] && [ -z "$dirty" ]; then
        die "the release in $dist ($archive) was built from a work tree with uncommitted changes: give --dirty to publish it"
    fi
    version=$(sed -n '1s/^Pelno \(.*\) for 32-bit Windows$/\1/p' "$dist/$release_info")
    numbers=$(sed -n 's/^file version: //p' "$dist/$release_info")
    # "1.0alfa" is file version 1.0.0.0: its leading numbers, the rest 0.
    wanted=${version%%[!0-9.]*}
    wanted=${wanted%.}.0.0.0.0
    wanted=$(cut -d. -f1-4 <<<"$wanted")
    [ -n "$version" ] && [ "$numbers" = "$wanted" ] \
        || die "will not release Pelno ${version:-of no version}: its file version is ${numbers:-missing}, not $wanted (PELNO_VERSION and PELNO_VERSION_MAJOR to _BUILD in res/version.h disagree); make them agree and build again"
}

if [ -z "$from_build" ]; then
    changes=$(GIT_OPTIONAL_LOCKS=0 git status --porcelain --untracked-files=no 2>&1) || die "not a git checkout: $changes"
    if [ -n "$changes" ] && [ -z "$dirty" ]; then
        echo "$me: the work tree has uncommitted changes to tracked files:" >&2
        echo "$changes" >&2
        die "a release is made from a commit: commit or stash them, or give --dirty for a release marked as modified"
    fi
fi

on_exit end_release
scripts/install-deps.sh >&2
! signing_asked || check_signing
[ -n "$from_build" ] || scripts/build.sh windows release
check_built_release

# The new release is made whole beside the old one, then takes its place.
begin_release
if signing_asked; then
    sign_release "$build/dist" "$swap/new"
else
    cp -- "$build/dist"/* "$swap/new/"
fi
finish_release
echo "release in $target:"
ls -l -- "$target" | tail -n +2
echo "$release_sums:"
cat -- "$target/$release_sums"
