#!/usr/bin/env bash
# Makes the release from the built program, in DIST (which it replaces
# only if it holds nothing but an earlier release: release/replace.sh):
#   Pelno-VERSION-win32.zip  Pelno.exe and README.txt; "-dirty" before
#                            "-win32" when the work tree had uncommitted
#                            changes to tracked files
#   BUILDINFO                what it was built from: the commit, whether the
#                            work tree was clean, the build type, the
#                            archive's entry time, and the Debian packages
#                            (name and version) whose version changes the
#                            bytes; plus the SHA-256 of the Pelno.exe inside
#   SHA256SUMS               the other two, as "sha256sum -c" reads them
# The archive depends only on the two files' contents (archive.sh).
# BUILDINFO holds no date and no path, so the same commit on the same
# toolchain gives the same three files.
#
# The windows preset runs it at every build; the release test runs it too.
set -euo pipefail
usage="usage: release/make_release.sh PELNO_EXE README_TXT DIST VERSION SOURCE_DIR BUILD_TYPE CXX RC
Makes the release of the built PELNO_EXE in DIST (the build runs it)."
source "$(dirname "$0")/../scripts/lib.sh"
help_or_usage "$@"
[ $# -eq 8 ] || misuse "eight arguments, please"
exe=$1 readme=$2 dist=$3 version=$4 source_dir=$5 build_type=$6 cxx=$7 rc=$8
export TZ=UTC LC_ALL=C GIT_OPTIONAL_LOCKS=0
source "$(dirname "$0")/archive.sh"
source "$(dirname "$0")/replace.sh"
case $dist in /*) ;; *) dist=$PWD/$dist ;; esac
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
name=$(release_archive "$version" "$suffix")

# The packages that own what makes the bytes: compiler, its back ends and
# runtime libraries, linker and resource compiler, the start-up code and
# import libraries, the headers, CMake and zip.
files=("$cxx" "$("$cxx" -print-prog-name=cc1plus)" "$("$cxx" -print-prog-name=lto1)"
       "$("$cxx" -print-file-name=liblto_plugin.so)" "$("$cxx" -print-prog-name=ld)" "$rc"
       "$("$cxx" -print-libgcc-file-name)" "$("$cxx" -print-file-name=libstdc++.a)"
       "$("$cxx" -print-file-name=crt2.o)" "$("$cxx" -print-file-name=libmsvcrt.a)"
       "$("$cxx" -print-file-name=libkernel32.a)" "$("$cxx" -print-file-name=libuser32.a)"
       "$(command -v cmake)" "$(command -v zip)")
headers=$(printf '#include <windows.h>\n' | "$cxx" -x c++ -M - | tr ' \\' '\n\n' | grep '^/')
for i in "${!files[@]}"; do
    [[ ${files[$i]} == /* ]] || files[$i]=$(command -v "${files[$i]}")
done
mapfile -t paths < <(realpath "${files[@]}" $headers | sort -u)
packages=$(dpkg -S "${paths[@]}" | sed 's/: \/.*//' | tr ',' '\n' | sed 's/^ *//; s/:[a-z0-9]*$//' | sort -u)
[ -n "$packages" ] || { echo "make_release: no Debian package owns the build tools" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"; end_release' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cp "$exe" "$stage/Pelno.exe"
cp "$readme" "$stage/README.txt"
pack_archive "$stage" "$name"

{
    echo "Pelno $version for 32-bit Windows"
    echo "commit: $commit"
    echo "work tree: $tree"
    echo "build type: $build_type"
    echo "archive entries dated: $entry_time UTC"
    echo "Pelno.exe in the archive: sha256 $(sha256sum "$stage/Pelno.exe" | cut -d' ' -f1)"
    echo
    echo "Built on Debian with these packages (name and version); the same commit"
    echo "built with the same versions gives the same bytes:"
    dpkg-query -W -f='  ${Package} ${Version}\n' $packages
} >"$stage/BUILDINFO"
write_sums "$stage" "$name"

begin_release
mv -- "$stage/$name" "$stage/BUILDINFO" "$stage/SHA256SUMS" "$swap/new/"
finish_release >/dev/null
