#!/usr/bin/env bash
# Makes the release from the built program, in DIST (which it replaces
# only if it holds nothing but an earlier release: release/replace.sh):
#   the archive              Pelno.exe and README.txt (release/archive.sh)
#   BUILDINFO                what it was built from: the commit, whether the
#                            work tree was clean, the build type, the
#                            archive's entry time, and the Debian packages
#                            (name and version) whose version changes the
#                            bytes; plus Pelno.exe's file version and SHA-256
#   the checksum list        the other two, as "sha256sum -c" reads them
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
source "$(dirname "$0")/../scripts/lib.sh"
source "$pelno_root/release/replace.sh"
options "--inputs= --dist=" "$@"
[ ${#arguments[@]} -eq 0 ] || misuse "unknown argument ${arguments[0]}"
[ -n "$inputs" ] || misuse "which inputs?"
inputs=$(caller_path "$inputs") given_dist=$dist
[ -f "$inputs" ] || die "no inputs file $inputs"
exe= readme= dist= version= file_version= source_dir= build_type= cxx= rc=
while IFS= read -r line; do
    case ${line%%=*} in
        exe|readme|dist|version|file_version|source_dir|build_type|cxx|rc) printf -v "${line%%=*}" '%s' "${line#*=}" ;;
        *) die "$inputs: no such input as '${line%%=*}'" ;;
    esac
done <"$inputs"
[ -z "$given_dist" ] || dist=$(caller_path "$given_dist")
for input in exe readme dist version file_version source_dir build_type cxx rc; do
    [ -n "${!input}" ] || die "$inputs gives no $input"
done
export TZ=UTC LC_ALL=C GIT_OPTIONAL_LOCKS=0
temp_folder stage pelno-release
release_target "$dist"
refuse_unless_release

suffix=
if ! commit=$(git -C "$source_dir" rev-parse HEAD 2>/dev/null); then
    commit="unknown (not a git checkout)"
    tree=$commit
elif [ -z "$(git -C "$source_dir" status --porcelain --untracked-files=no)" ]; then
    tree=clean
else
    tree="modified: uncommitted changes to tracked files"
    suffix=-dirty
fi
name=$(archive_name "$version" "$suffix")

# The packages that own what makes the bytes: compiler, its back ends and
# runtime libraries, linker and resource compiler, the start-up code and
# import libraries, the headers, CMake and zip.
files=("$cxx" "$("$cxx" -print-prog-name=cc1plus)" "$("$cxx" -print-prog-name=lto1)"
       "$("$cxx" -print-file-name=liblto_plugin.so)" "$("$cxx" -print-prog-name=ld)" "$rc"
       "$("$cxx" -print-libgcc-file-name)" "$("$cxx" -print-file-name=libstdc++.a)"
       "$("$cxx" -print-file-name=crt2.o)" "$("$cxx" -print-file-name=libmsvcrt.a)"
       "$("$cxx" -print-file-name=libkernel32.a)" "$("$cxx" -print-file-name=libuser32.a)"
       "$(command -v cmake)" "$(command -v zip)")
# shellcheck disable=SC1003,SC2020 # tr makes each space and each backslash a line break
headers=$(printf '#include <windows.h>\n' | "$cxx" -x c++ -M - | tr ' \\' '\n\n' | grep '^/')
for i in "${!files[@]}"; do
    [[ ${files[$i]} == /* ]] || files[i]=$(command -v "${files[$i]}")
done
# shellcheck disable=SC2086 # the headers, one path a word
mapfile -t paths < <(realpath "${files[@]}" $headers | sort -u)
packages=$(dpkg -S "${paths[@]}" | sed 's/: \/.*//' | tr ',' '\n' | sed 's/^ *//; s/:[a-z0-9]*$//' | sort -u)
[ -n "$packages" ] || die "no Debian package owns the build tools"

on_exit end_release
cp -- "$exe" "$stage/Pelno.exe"
cp -- "$readme" "$stage/README.txt"
pack_archive "$stage" "$name"

{
    echo "Pelno $version for 32-bit Windows"
    echo "file version: $file_version"
    echo "commit: $commit"
    echo "work tree: $tree"
    echo "build type: $build_type"
    echo "archive entries dated: $entry_time UTC"
    echo "Pelno.exe in the archive: sha256 $(sha256sum "$stage/Pelno.exe" | cut -d' ' -f1)"
    echo
    echo "Built on Debian with these packages (name and version); the same commit"
    echo "built with the same versions gives the same bytes:"
    # shellcheck disable=SC2086 # a list of package names
    dpkg-query -W -f='  ${Package} ${Version}\n' $packages
} >"$stage/$release_info"
write_sums "$stage" "$name"

begin_release
mv -- "$stage/$name" "$stage/$release_info" "$stage/$release_sums" "$swap/new/"
finish_release >/dev/null
