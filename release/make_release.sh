#!/usr/bin/env bash
# Makes the release of the built program in DIST (which it replaces only if
# it holds nothing but an earlier release: release/replace.sh), as
# release/archive.sh lists and makes it:
#   the archive              the files that archive.sh lists
#   its text files           beside it, to be read before it is unpacked
#   BUILDINFO                what it was built from: the commit, whether the
#                            work tree was clean, the build type, the
#                            archive's entry time, the SHA-256 of each file
#                            in the archive, and the Debian packages (name
#                            and version) whose version changes the bytes;
#                            plus Pelno.exe's file version
#   the checksum list        the others, as "sha256sum -c" reads them
# BUILDINFO holds no date and no path, so the same commit on the same
# toolchain gives the same files.
#
# What it is made from is described in one file that the build writes
# (release/CMakeLists.txt): one NAME=VALUE a line, read, never run. The
# windows preset runs it at every build; the release test runs it too.
set -euo pipefail
usage="usage: release/make_release.sh --inputs FILE [--dist DIR]
Makes the release of the built Pelno.exe that FILE describes (the build's
release/inputs) in DIR, by default the DIST that FILE names."
source "$(dirname "$0")/../scripts/lib/common.sh"
source "$pelno_root/release/replace.sh"
options "--inputs= --dist=" "$@"
[ ${#arguments[@]} -eq 0 ] || misuse "unknown argument ${arguments[0]}"
[ -n "$inputs" ] || misuse "which inputs?"
export TZ=UTC LC_ALL=C GIT_OPTIONAL_LOCKS=0
read_inputs "$(caller_path "$inputs")"
if [ -n "$dist" ]; then dist=$(caller_path "$dist"); else dist=${input[dist]}; fi
temp_folder stage pelno-release
release_target "$dist"
refuse_unless_release

on_exit end_release
stage_release "$stage"
pack_release "$stage"
begin_release
mv -- "$stage"/* "$swap/new/"
finish_release >/dev/null
