# The archive and the checksum list, made the same way for an unsigned
# release (make_release.sh) and a signed one (sign_release.sh). Sourced.
#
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

# write_sums STAGE NAME: STAGE/SHA256SUMS, of the archive and BUILDINFO, as
# "sha256sum -c" reads it.
write_sums() {
    (cd "$1" && sha256sum "$2" BUILDINFO) >"$1/SHA256SUMS"
}

# The files of a release, and nothing else: the archive, Pelno-VERSION-
# win32.zip ("-dirty" before "-win32" when the work tree had uncommitted
# changes), BUILDINFO, SHA256SUMS and, when signed, SHA256SUMS.asc. A
# folder that holds anything else is no release, and is never replaced.
release_archive() { printf 'Pelno-%s%s-win32.zip' "$1" "${2-}"; } # VERSION [-dirty]
release_names='Pelno-<version>[-dirty]-win32.zip, BUILDINFO, SHA256SUMS and SHA256SUMS.asc'

# is_release_file PATH: whether PATH is a file of a release, of any version:
# a regular file (not a symlink) with one of those names.
is_release_file() {
    [ -f "$1" ] && [ ! -L "$1" ] || return 1
    case ${1##*/} in
        BUILDINFO|SHA256SUMS|SHA256SUMS.asc) return 0 ;;
        Pelno-*-win32.zip) [[ ${1##*/} =~ ^Pelno-[0-9A-Za-z][0-9A-Za-z.+~-]*-win32\.zip$ ]] ;;
        *) return 1 ;;
    esac
}
