# Signing a release, for scripts/release.sh; sourced after scripts/lib.sh
# and release/options.sh, with the options parsed:
#   --sign CERT.pfx --sign-pass-file FILE [--timestamp URL]
#       Pelno.exe in the archive gets an Authenticode signature (SHA-256)
#       from the PKCS#12 file, with an RFC 3161 timestamp from URL if given;
#       BUILDINFO then gives both hashes of Pelno.exe, the signed one and
#       the unsigned one that a rebuild gives
#   --gpg-key KEY [--gpg-pass-file FILE]
#       SHA256SUMS.asc: an ASCII-armoured detached OpenPGP signature of
#       SHA256SUMS, with KEY from $GNUPGHOME (else ~/.gnupg)
# Passwords are read from the files named, by the tools themselves; none is
# ever an argument, printed or written. Any fault stops it with one line
# that names it.
#
#   signing_asked                      whether any signing option was given
#   check_signing                      checks files, passwords and keys, in
#                                      a private folder signing_work that
#                                      the caller removes at its end
#   sign_release UNSIGNED_DIST STAGE   the signed release's files in STAGE
#                                      (an empty folder), from the unsigned
#                                      release that the build made
source "$(dirname "${BASH_SOURCE[0]}")/archive.sh"

signing_asked() { [ -n "$cert$gpg_key" ]; }

readable() { # FILE WHAT
    [ -e "$1" ] || die "the $2 $1 does not exist"
    [ -f "$1" ] || die "the $2 $1 is not a file"
    [ -r "$1" ] || die "the $2 $1 cannot be read by $(id -un)"
}

# Checks every option against its files and keys; sets subject and fingerprint.
check_signing() {
    signing_work=$(mktemp -d)
    if [ -n "$cert" ]; then
        readable "$cert" "certificate file"
        readable "$cert_pass" "password file"
        openssl pkcs12 -in "$cert" -passin "file:$cert_pass" -nokeys -clcerts -out "$signing_work/cert.pem" >/dev/null 2>&1 \
            || die "the certificate file $cert does not open with the password in $cert_pass: a wrong password, or no PKCS#12 file"
        subject=$(openssl x509 -in "$signing_work/cert.pem" -noout -subject 2>/dev/null | sed 's/^subject=//') \
            || die "the certificate file $cert holds no certificate for its key"
        openssl x509 -in "$signing_work/cert.pem" -noout -ext extendedKeyUsage 2>/dev/null | grep -q -w 'Code Signing' \
            || die "the certificate in $cert ($subject) is not for code signing: its extended key usage lacks codeSigning"
        openssl x509 -in "$signing_work/cert.pem" -noout -checkend 0 >/dev/null \
            || die "the certificate in $cert ($subject) has expired"
        if [ -n "$timestamp" ] && [[ $timestamp != http://* && $timestamp != https://* ]]; then
            die "the timestamp server $timestamp is not an http:// or https:// address"
        fi
    fi
    if [ -n "$gpg_key" ]; then
        [ -z "$gpg_pass" ] || readable "$gpg_pass" "GPG passphrase file"
        fingerprint=$(gpg --batch --with-colons --list-secret-keys -- "$gpg_key" 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }' || true)
        [ -n "$fingerprint" ] || die "there is no secret GPG key $gpg_key in ${GNUPGHOME:-$HOME/.gnupg}"
    fi
}

# The Debian packages (name and version) that own these commands.
packages_of() {
    local paths=() tool
    for tool in "$@"; do paths+=("$(realpath "$(command -v "$tool")")"); done
    dpkg -S "${paths[@]}" | sed 's/: \/.*//; s/:[a-z0-9]*$//' | sort -u \
        | xargs dpkg-query -W -f='  ${Package} ${Version}\n'
}

sign_release() { # UNSIGNED_DIST STAGE
    local unsigned=$1 out=$2
    local zip stage=$signing_work/stage unpacked=$signing_work/unpacked tools=()
    zip=$(cd "$unsigned" && ls -- *.zip)
    mkdir "$stage" "$unpacked"
    cp "$unsigned/$zip" "$unsigned/BUILDINFO" "$unsigned/SHA256SUMS" "$stage/"
    if [ -n "$cert" ]; then
        tools+=(osslsigncode openssl)
        unzip -q "$stage/$zip" -d "$unpacked"
        rm "$stage/$zip"
        cp "$unpacked/README.txt" "$stage/README.txt"
        if ! osslsigncode sign -pkcs12 "$cert" -readpass "$cert_pass" -h sha256 -n Pelno \
                ${timestamp:+-ts "$timestamp"} -in "$unpacked/Pelno.exe" -out "$stage/Pelno.exe" >"$signing_work/sign.log" 2>&1; then
            if [ -n "$timestamp" ] && grep -q -i 'timestamp' "$signing_work/sign.log"; then
                die "the timestamp server $timestamp gave no timestamp ($(grep -m1 -i -E 'failure|failed|error' "$signing_work/sign.log"))"
            fi
            die "signing Pelno.exe with $cert failed: $(grep -m1 -i -E 'fail|error' "$signing_work/sign.log")"
        fi
        # A rebuild gives the unsigned bytes: the signed file without its
        # signature must be exactly those.
        osslsigncode remove-signature -in "$stage/Pelno.exe" -out "$signing_work/removed.exe" >/dev/null 2>&1 \
            && cmp -s "$signing_work/removed.exe" "$unpacked/Pelno.exe" \
            || die "the signed Pelno.exe, its signature removed, is not the unsigned one"
        pack_archive "$stage" "$zip"
        rm "$stage/Pelno.exe" "$stage/README.txt"
        local signed_hash unsigned_hash
        signed_hash=$(unzip -p "$stage/$zip" Pelno.exe | sha256sum | cut -d' ' -f1)
        unsigned_hash=$(sha256sum "$unpacked/Pelno.exe" | cut -d' ' -f1)
        sed -i "s/^Pelno.exe in the archive: sha256 .*\$/Pelno.exe in the archive: sha256 $signed_hash (signed)\\
Pelno.exe unsigned, as a rebuild gives it: sha256 $unsigned_hash/" "$stage/BUILDINFO"
    fi
    [ -z "$gpg_key" ] || tools+=(gpg)
    {
        echo
        echo "Signed after the build:"
        if [ -n "$cert" ]; then
            echo "  Pelno.exe: Authenticode, SHA-256, signer: $subject;"
            if [ -n "$timestamp" ]; then
                echo "    timestamped (RFC 3161) by $timestamp"
            else
                echo "    not timestamped"
            fi
            echo "  With its signature removed (osslsigncode remove-signature), Pelno.exe is"
            echo "    the unsigned one above, byte for byte."
        fi
        [ -z "$gpg_key" ] || echo "  SHA256SUMS: OpenPGP, in SHA256SUMS.asc, by the key $fingerprint"
        echo "With these packages (name and version):"
        packages_of "${tools[@]}"
    } >>"$stage/BUILDINFO"
    write_sums "$stage" "$zip"
    if [ -n "$gpg_key" ]; then
        local passphrase=()
        [ -z "$gpg_pass" ] || passphrase=(--batch --pinentry-mode loopback --passphrase-file "$gpg_pass")
        gpg "${passphrase[@]}" --yes --local-user "$fingerprint" --armor --detach-sign \
            --output "$stage/SHA256SUMS.asc" "$stage/SHA256SUMS" >"$signing_work/gpg.log" 2>&1 \
            || die "signing SHA256SUMS with the GPG key $gpg_key failed: $(grep -m1 -v '^gpg: using' "$signing_work/gpg.log" | sed 's/^gpg: //')"
    fi
    chmod 0644 "$stage"/*
    mv "$stage"/* "$out/"
}

