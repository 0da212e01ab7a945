#!/usr/bin/env bash
# Makes a release for Windows users, from the commit checked out, as
# release/archive.sh lists and makes it; the usage below says what it holds.
# The same commit built with the same package versions gives the same
# bytes, so anyone can rebuild a release and compare.
#
# The release is made in a private folder of its own, from the build's
# outputs (each checked to be a regular file of the user's, in a folder that
# no other user can change, and copied there), once the build is up to date
# with its sources: BUILDINFO names their commit and work tree as they are
# then. When signing, Pelno.exe is signed before the archive is packed;
# BUILDINFO is written once. Passwords are read from files only
# (release/signing.sh); a fault in them stops it with one line, before
# anything is built.
#
# A release replaces only a release (release/replace.sh): the folder is
# replaced only if it holds nothing but an earlier release, by renames, so
# that an interrupted release leaves the earlier one as it was. One release
# at a time is made in a clone: a second one waits for the first.
set -euo pipefail
source "$(dirname "$0")/lib/common.sh"
source "$pelno_root/release/replace.sh"
source "$pelno_root/release/signing.sh"
usage="usage: scripts/release.sh [--dirty] [--from-build BUILD_FOLDER] [--out DIR] [--sign CERT.pfx --sign-pass-file FILE [--timestamp URL]] [--gpg-key KEY [--gpg-pass-file FILE]]
Builds the windows preset from the commit checked out and puts its release
for Windows users in dist/ of this clone (or DIR):
  $(printf '%-25s' "$(archive_name VERSION)") the archive, which holds
                            $(listed "${archive_names[@]}");
                            $(listed "${beside_names[@]}") beside it too
  BUILDINFO                 the commit, the build settings, the SHA-256 of
                            each file in the archive, and the Debian
                            packages (and versions) that made the bytes
  SHA256SUMS                the SHA-256 of the files above (sha256sum -c)
  SHA256SUMS.asc            with --gpg-key: the OpenPGP signature of SHA256SUMS
It replaces a folder only if that holds nothing but an earlier release.
  --dirty                    release a work tree with uncommitted changes
                             (its archive's name and BUILDINFO say so)
  --from-build BUILD_FOLDER  release what this windows build made, without
                             building (a folder of yours that no one else
                             can change)
  --out DIR                  the release in DIR instead of dist/
To sign (each secret file yours alone, chmod 600, in a folder of yours):
  --sign CERT.pfx            Pelno.exe signed (Authenticode, SHA-256) with
                             the key and certificate in this PKCS#12 file
  --sign-pass-file FILE      the file that holds CERT.pfx's password
  --timestamp URL            an RFC 3161 timestamp from this http(s) server
  --gpg-key KEY              SHA256SUMS signed by this secret key of
                             \$GNUPGHOME (or ~/.gnupg), by its fingerprint
  --gpg-pass-file FILE       the file that holds the key's passphrase
For example: scripts/release.sh --sign ~/keys/cs.pfx --sign-pass-file ~/keys/cs.pass --gpg-key FINGERPRINT"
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
export LC_ALL=C GIT_OPTIONAL_LOCKS=0

# One release at a time in this clone, on a lock of the clone's own.
build_folder
with_lock "$pelno_root/build/.locks/release" "another release being made in this clone to end"

build=${from_build:-$pelno_root/build/windows}
release_target "${out:-$pelno_root/dist}"
refuse_unless_release
# The release comes from the build folder, which it leaves alone.
case $target/ in
    "$(realpath -m -- "$build")"/*) die "will not replace $target: it is in the build folder $build, which the release comes from" ;;
esac
[ -z "$from_build" ] || need_safe_folder "$build" "take a release from $build" "build it in a folder of your own"

# The version that the build's Pelno.exe's file version agrees with (the
# archive's name holds the one, BUILDINFO both).
check_version() {
    local version=${input[version]} numbers=${input[file_version]} wanted
    # "1.0alfa" is file version 1.0.0.0: its leading numbers, the rest 0.
    wanted=${version%%[!0-9.]*}
    wanted=${wanted%.}.0.0.0.0
    wanted=$(cut -d. -f1-4 <<<"$wanted")
    [ "$numbers" = "$wanted" ] \
        || die "will not release Pelno $version: its file version is $numbers, not $wanted (PELNO_VERSION and PELNO_VERSION_MAJOR to _BUILD in res/version.h disagree); make them agree and build again"
}

# A release is made from a commit: unless --dirty, the work tree of
# SOURCE_DIR has no uncommitted changes to tracked files. (A build of
# sources that are no git checkout is released as such: BUILDINFO says so.)
check_tree() { # SOURCE_DIR
    local changes
    if ! changes=$(git -C "$1" status --porcelain --untracked-files=no 2>&1); then
        [ -n "$from_build" ] || die "not a git checkout: $changes"
        return 0
    fi
    if [ -n "$changes" ] && [ -z "$dirty" ]; then
        echo "$me: the work tree has uncommitted changes to tracked files:" >&2
        echo "$changes" >&2
        die "a release is made from a commit: commit or stash them, or give --dirty for a release marked as modified"
    fi
}
# The build holds what its sources make now: then their commit and work
# tree, which BUILDINFO names, are what it was built from. (A dry run of
# Ninja, which runs nothing and writes nothing.)
check_up_to_date() {
    local would
    would=$(ninja -C "$build" -n Pelno 2>&1 | tail -n 1)
    [ "$would" = "ninja: no work to do." ] \
        || die "the build in $build is not up to date with its sources in ${input[source_dir]} (ninja would do: $would): build it again (scripts/build.sh windows)"
}

[ -n "$from_build" ] || check_tree "$pelno_root"
on_exit end_release
scripts/install-deps.sh >&2
! signing_asked || check_signing
[ -n "$from_build" ] || scripts/build.sh windows Pelno
need_safe_folder "$build" "take a release from $build" "build it in a folder of your own"
read_inputs "$build/release/inputs"
check_version
check_up_to_date
[ -z "$from_build" ] || check_tree "${input[source_dir]}"
temp_folder stage pelno-release
stage_release "$stage"
[ -z "$sign" ] || sign_exe "$stage/Pelno.exe"
pack_release "$stage"
[ -z "$gpg_key" ] || sign_sums "$stage"

# The new release is made whole beside the old one, then takes its place.
begin_release
mv -- "$stage"/* "$swap/new/"
finish_release
signed_by
echo "release in $target:"
ls -l -- "$target" | tail -n +2
echo "$release_sums:"
cat -- "$target/$release_sums"
