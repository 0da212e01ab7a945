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
