# shellcheck shell=bash disable=SC2034 # sourced: its variables are for the scripts that source it
# A release: what it holds, from the one list of it (release/files), and
# how it is made from a build, signed or not (scripts/release.sh). Sourced
# after scripts/lib/common.sh; the release's CMake rules read that list too.
#
# A release is the archive (archive_format: VERSION, then "-dirty" when the
# work tree had uncommitted changes) and, beside it, the archive's text
# files, BUILDINFO, the checksum list and, when signed, the list's OpenPGP
# signature. A folder that holds anything else is no release, and is never
# replaced.
archive_files=() archive_names=() beside_names=()
while read -r _name _from; do
    case $_name in ''|'#'*) continue ;; esac
    case $_from in
        archive) archive_format=$_name ;;
        record) release_info=$_name ;;
        sums) release_sums=$_name ;;
        signature) release_signature=$_name ;;
        *)
            archive_files+=("$_name $_from")
            archive_names+=("$_name")
            [ "$_from" = exe ] || beside_names+=("$_name")
            ;;
    esac
done <"$(dirname "${BASH_SOURCE[0]}")/files"
unset _name _from

# shellcheck disable=SC2059 # the format is the archive's name pattern
archive_name() { printf "$archive_format" "$1" "${2-}"; } # VERSION [-dirty]
# NAME... as "A, B and C".
listed() {
    local all
    printf -v all '%s, ' "${@:1:$#-1}"
    [ $# -lt 2 ] || printf '%s and ' "${all%, }"
    printf '%s' "${!#}"
}
release_names=$(listed "$(archive_name '<version>' '[-dirty]')" "${beside_names[@]}" "$release_info" "$release_sums" "$release_signature")

# Whether NAME is the name of a release's file, of any version.
is_release_name() { # NAME
    local version=${1#"${archive_format%%%s*}"} name
    version=${version%"${archive_format##*%s}"}
    for name in "$release_info" "$release_sums" "$release_signature" "${beside_names[@]}"; do
        [ "$1" != "$name" ] || return 0
    done
    case $1 in
        "${archive_format%%%s*}$version${archive_format##*%s}") [[ $version =~ ^[0-9A-Za-z][0-9A-Za-z.+~-]*$ ]] ;;
        *) return 1 ;;
    esac
}
# is_release_file PATH: a regular file (not a symlink) with such a name.
is_release_file() {
    [ -f "$1" ] && [ ! -L "$1" ] && is_release_name "${1##*/}"
}

# --- What a build says it made: its release/inputs, one NAME=VALUE a line
# (release/CMakeLists.txt writes it), read into input[NAME], never run.
input_names='exe readme version file_version source_dir build_type cxx rc cmake zip'
declare -A input=()
read_inputs() { # FILE
    local line name
    taken_file "$1" "build's description of its release"
    input=()
    while IFS= read -r line; do
        name=${line%%=*}
        [[ " $input_names " == *" $name "* ]] || die "$1: no such input as '$name'"
        input[$name]=${line#*=}
    done <"$1"
    for name in $input_names; do
        [ -n "${input[$name]-}" ] || die "$1 gives no $name"
    done
}

# taken_file FILE WHAT: dies unless FILE is a regular file of this user's,
# not a symlink, in a folder that no other user can change (so that what is
# read from it is what was checked).
taken_file() {
    if [ -L "$1" ]; then
        die "will not take the $2 $1: it is a symlink (to $(readlink -- "$1")), where a file of $(id -un)'s should be"
    fi
    [ -f "$1" ] || die "there is no $2 $1: build it first (scripts/build.sh windows)"
    [ -O "$1" ] || die "will not take the $2 $1: it belongs to $(stat -c %U -- "$1"), not to $(id -un)"
    need_safe_folder "$(dirname -- "$1")" "take the $2 $1"
}
# take_file FILE COPY WHAT: FILE, checked as above, copied to COPY in a
# private folder of the command's own, without following a link; the copy
# is checked to be a regular file of this user's.
take_file() {
    taken_file "$1" "$3"
    cp -P -- "$1" "$2"
    [ -f "$2" ] && [ ! -L "$2" ] && [ -O "$2" ] || die "the copy $2 of the $3 $1 is not a regular file of $(id -un)'s"
}

# --- Making a release in a private folder of the command's own.
#
#   stage_release STAGE    the archive's files in STAGE, from the build that
#                          input describes, and what BUILDINFO records of
#                          it: the commit and the work tree's state of the
#                          build's sources now (release_commit,
#                          release_tree); sets release_name (the archive's
#                          name)
#   release_record STAGE   BUILDINFO's text, for the files now in STAGE
#   pack_release STAGE     the archive, BUILDINFO and the checksum list in
#                          STAGE, the archive's own files gone but for
#                          those published beside it
#
# Between the first and the last, a signed release signs STAGE/Pelno.exe
# (signing.sh): BUILDINFO then gives its hash signed and unsigned
# (exe_unsigned_hash), and what signing_record prints.
#
# The archive depends only on its files' contents: fixed order, modes and
# entry times, and no extra fields (owner, Unix times). Zip stores local
# time: every entry is 1980-01-01 00:00 UTC, the format's first.
entry_time='1980-01-01 00:00:00'
exe_unsigned_hash=

stage_release() { # STAGE
    local stage=$1 entry name from suffix=
    for entry in "${archive_files[@]}"; do
        name=${entry%% *} from=${entry#* }
        case $from in
            exe|readme) take_file "${input[$from]}" "$stage/$name" "built $name" ;;
            *)
                take_file "${input[source_dir]}/$from" "$stage/$name.source" "source file"
                sed 's/\r$//; s/$/\r/' "$stage/$name.source" >"$stage/$name"
                rm -- "$stage/$name.source"
                ;;
        esac
    done
    if ! release_commit=$(GIT_OPTIONAL_LOCKS=0 git -C "${input[source_dir]}" rev-parse HEAD 2>/dev/null); then
        release_commit="unknown (not a git checkout)"
        release_tree=$release_commit
    elif [ -z "$(GIT_OPTIONAL_LOCKS=0 git -C "${input[source_dir]}" status --porcelain --untracked-files=no)" ]; then
        release_tree=clean
    else
        release_tree="modified: uncommitted changes to tracked files"
    fi
    [[ $release_tree != modified* ]] || suffix=-dirty
    release_name=$(archive_name "${input[version]}" "$suffix")
    release_packages=$(cached_packages)
}

# The packages as build_packages gives them (its preprocessing and dpkg -S
# are most of a release's cost), kept in the clone's build/ under a key of
# everything that can change them: the tools by their real paths, dpkg's
# record of what is installed, and build_packages itself.
cached_packages() {
    local cache=$pelno_root/build/release-packages key tool new packages
    key=$({ for tool in "${input[cxx]}" "${input[rc]}" "${input[cmake]}" "${input[zip]}"; do
                realpath -- "$(command -v -- "$tool")"
            done
            sha256sum </var/lib/dpkg/status
            declare -f build_packages; } | sha256sum | cut -d' ' -f1)
    if [ -f "$cache" ] && [ ! -L "$cache" ] && [ -O "$cache" ] && [ "$(head -n 1 -- "$cache")" = "key $key" ]; then
        tail -n +2 -- "$cache"
        return
    fi
    packages=$(build_packages)
    new=$(mktemp -- "$cache.XXXXXX")
    printf 'key %s\n%s\n' "$key" "$packages" >"$new"
    mv -f -- "$new" "$cache"
    echo "$packages"
}

# The Debian packages (name and version) that own what makes the bytes:
# compiler, its back ends and runtime libraries, linker and resource
# compiler, the start-up code and import libraries, the headers, CMake and
# zip.
build_packages() {
    local cxx=${input[cxx]} files headers i paths packages
    files=("$cxx" "$("$cxx" -print-prog-name=cc1plus)" "$("$cxx" -print-prog-name=lto1)"
           "$("$cxx" -print-file-name=liblto_plugin.so)" "$("$cxx" -print-prog-name=ld)" "${input[rc]}"
           "$("$cxx" -print-libgcc-file-name)" "$("$cxx" -print-file-name=libstdc++.a)"
           "$("$cxx" -print-file-name=crt2.o)" "$("$cxx" -print-file-name=libmsvcrt.a)"
           "$("$cxx" -print-file-name=libkernel32.a)" "$("$cxx" -print-file-name=libuser32.a)"
           "${input[cmake]}" "${input[zip]}")
    # shellcheck disable=SC1003,SC2020 # tr makes each space and each backslash a line break
    headers=$(printf '#include <windows.h>\n' | "$cxx" -x c++ -M - | tr ' \\' '\n\n' | grep '^/')
    for i in "${!files[@]}"; do
        [[ ${files[i]} == /* ]] || files[i]=$(command -v "${files[i]}")
    done
    # shellcheck disable=SC2086 # the headers, one path a word
    mapfile -t paths < <(realpath "${files[@]}" $headers | sort -u)
    packages=$(dpkg -S "${paths[@]}" | sed 's/: \/.*//' | tr ',' '\n' | sed 's/^ *//; s/:[a-z0-9]*$//' | sort -u)
    [ -n "$packages" ] || die "no Debian package owns the build tools"
    # shellcheck disable=SC2086 # one package a word
    LC_ALL=C dpkg-query -W -f='  ${Package} ${Version}\n' $packages
}

release_record() { # STAGE
    local name hash
    echo "Pelno ${input[version]} for 32-bit Windows"
    echo "file version: ${input[file_version]}"
    echo "commit: $release_commit"
    echo "work tree: $release_tree"
    echo "build type: ${input[build_type]}"
    echo "archive entries dated: $entry_time UTC"
    for name in "${archive_names[@]}"; do
        hash=$(sha256sum -- "$1/$name" | cut -d' ' -f1)
        if [ "$name" = Pelno.exe ] && [ -n "$exe_unsigned_hash" ]; then
            echo "$name in the archive: sha256 $hash (signed)"
            echo "$name unsigned, as a rebuild gives it: sha256 $exe_unsigned_hash"
        else
            echo "$name in the archive: sha256 $hash"
        fi
    done
    echo
    echo "Built on Debian with these packages (name and version); the same commit"
    echo "built with the same versions gives the same bytes:"
    echo "$release_packages"
    ! declare -F signing_record >/dev/null || signing_record
}

pack_release() { # STAGE
    local stage=$1 name
    (cd "$stage" && chmod 0644 -- "${archive_names[@]}" && TZ=UTC touch -d "$entry_time" -- "${archive_names[@]}" \
        && TZ=UTC "${input[zip]}" -X -D -9 -q "$release_name" "${archive_names[@]}")
    release_record "$stage" >"$stage/$release_info"
    for name in "${archive_names[@]}"; do
        [[ " ${beside_names[*]} " == *" $name "* ]] || rm -- "${stage:?}/$name"
    done
    # The checksum list, as "sha256sum -c" reads it.
    (cd "$stage" && sha256sum -- "$release_name" "${beside_names[@]}" "$release_info") >"$stage/$release_sums"
}
