# shellcheck shell=bash disable=SC2034 # sourced: its variables are for the scripts that source it
# A release's files: the one list of their names, and how the archive and
# the checksum list are made, the same way for an unsigned release
# (make_release.sh) and a signed one (signing.sh). Sourced; the release's
# CMake rules read the names here too.
#
# A release is the archive (archive_format: VERSION, then "-dirty" when the
# work tree had uncommitted changes) and, beside it, BUILDINFO, the checksum
# list and, when signed, the list's OpenPGP signature. A folder that holds
# anything else is no release, and is never replaced.
archive_format='Pelno-%s%s-win32.zip'
release_info='BUILDINFO'
release_sums='SHA256SUMS'
release_signature='SHA256SUMS.asc'

# shellcheck disable=SC2059 # the format is the archive's name pattern
archive_name() { printf "$archive_format" "$1" "${2-}"; } # VERSION [-dirty]
release_names="$(archive_name '<version>' '[-dirty]'), $release_info, $release_sums and $release_signature"

# Whether NAME is the name of a release's file, of any version.
is_release_name() { # NAME
    local version=${1#"${archive_format%%%s*}"}
    version=${version%"${archive_format##*%s}"}
    case $1 in
        "$release_info"|"$release_sums"|"$release_signature") return 0 ;;
        "${archive_format%%%s*}$version${archive_format##*%s}") [[ $version =~ ^[0-9A-Za-z][0-9A-Za-z.+~-]*$ ]] ;;
        *) return 1 ;;
    esac
}
# is_release_file PATH: a regular file (not a symlink) with such a name.
is_release_file() {
    [ -f "$1" ] && [ ! -L "$1" ] && is_release_name "${1##*/}"
}

# The archive depends only on its two files' contents: fixed order, modes
# and entry times, and no extra fields (owner, Unix times). Zip stores local
# time: every entry is 1980-01-01 00:00 UTC, the format's first.
entry_time='1980-01-01 00:00:00'

# pack_archive STAGE NAME: STAGE/NAME from STAGE/Pelno.exe and STAGE/README.txt.
pack_archive() {
    chmod 0644 "$1/Pelno.exe" "$1/README.txt"
    TZ=UTC touch -d "$entry_time" "$1/Pelno.exe" "$1/README.txt"
    (cd "$1" && TZ=UTC zip -X -D -9 -q "$2" Pelno.exe README.txt)
}

# write_sums STAGE NAME: the checksum list in STAGE, of the archive NAME and
# BUILDINFO, as "sha256sum -c" reads it.
write_sums() {
    (cd "$1" && sha256sum -- "$2" "$release_info") >"$1/$release_sums"
}
