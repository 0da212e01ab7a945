# shellcheck shell=bash # sourced
# Signing a release, for scripts/release.sh; sourced after scripts/lib/common.sh,
# and used once the options are parsed (sign, sign_pass_file, timestamp,
# gpg_key, gpg_pass_file, as release.sh's options set them):
#   --sign CERT.pfx --sign-pass-file FILE [--timestamp URL]
#       Pelno.exe in the archive gets an Authenticode signature (SHA-256)
#       from the PKCS#12 file, with an RFC 3161 timestamp from URL if given;
#       BUILDINFO then gives both hashes of Pelno.exe, the signed one and
#       the unsigned one that a rebuild gives
#   --gpg-key KEY [--gpg-pass-file FILE]
#       SHA256SUMS.asc: an ASCII-armoured detached OpenPGP signature of
#       SHA256SUMS, with KEY from $GNUPGHOME (else ~/.gnupg)
# A file that holds a secret (the PKCS#12 file, a password or passphrase
# file) must be a regular file of this user's or root's that no other user
# may read or write, in a folder that no other user can change, nor any
# folder above it (scripts/lib/common.sh's need_safe_folder, the rule that --out follows);
# so must GNUPGHOME (else ~/.gnupg), whose gpg.conf may name programs to run.
# Right after that check it is copied, once, into the private folder that
# the release made (signing_work), and only that copy is used: no one can
# swap the file once it has been checked. The tools read the passwords from
# those copies; none is ever an argument, printed or written, and gpg-agent
# forgets a passphrase read from --gpg-pass-file once SHA256SUMS is signed
# (one it held before is left alone). A timestamp URL with a user, a
# password, a query or a fragment is refused: the signing tool takes the URL
# on its command line, where ps shows it to every local user, and BUILDINFO,
# which is published, names it. The timestamp is checked against the
# signature it was asked for. BUILDINFO and the output name the SHA-256
# fingerprint of the certificate in the signature that was made, and the
# OpenPGP key's full fingerprint. Any fault stops it with one line that
# names it.
#
# Pelno.exe is signed before the archive is packed (archive.sh), so that a
# signed release and an unsigned one are made the same way, and no archive
# is ever unpacked.
#
#   signing_asked       whether any signing option was given
#   check_signing       checks files, passwords and keys, with the secrets
#                       copied into a private folder signing_work
#   sign_exe FILE       signs the program FILE in place; sets
#                       exe_unsigned_hash and cert_fingerprint
#   signing_record      BUILDINFO's lines on the signing
#   sign_sums STAGE     STAGE's checksum list signed with OpenPGP
#   signed_by           who signed, by fingerprint, for the output
source "$(dirname "${BASH_SOURCE[0]}")/archive.sh"

signing_asked() { [ -n "$sign$gpg_key" ]; }

# secret_file FILE WHAT COPY: FILE checked, then copied to
# signing_work/COPY, the only copy used afterwards.
secret_file() {
    [ ! -L "$1" ] || die "the $2 $1 is a symlink (to $(readlink -- "$1")): name the file itself, a file of your own"
    [ -e "$1" ] || die "the $2 $1 does not exist"
    [ -f "$1" ] || die "the $2 $1 is not a file"
    [ -r "$1" ] || die "the $2 $1 cannot be read by $(id -un)"
    local mode owner
    read -r mode owner < <(stat -c '%a %u' -- "$1")
    [ "$owner" = "$EUID" ] || [ "$owner" = 0 ] \
        || die "the $2 $1 belongs to $(stat -c %U -- "$1"), who could change it or read the secret: use a file of your own"
    (( (8#$mode & 066) == 0 )) \
        || die "the $2 $1 may be read or written by other users (mode $mode): make it yours alone (chmod 600 $(quoted "$1"))"
    need_safe_folder "$(dirname -- "$1")" "take the $2 $1" "keep it in a folder of your own"
    cp -- "$1" "$signing_work/$3"
    [ -f "$signing_work/$3" ] && [ ! -L "$signing_work/$3" ] || die "could not copy the $2 $1"
}

# A timestamp URL as it may be shown: a user and password become "...@",
# and a query or fragment "...".
url_shown() { sed -E -e 's#^([A-Za-z][A-Za-z0-9+.-]*://)[^/?\#]*@#\1...@#' -e 's#[?\#].*$#...#' <<<"$1"; }
check_timestamp_url() {
    local shown why=
    shown=$(url_shown "$timestamp")
    [[ $timestamp =~ ^[A-Za-z][A-Za-z0-9+.-]*://[^/?#]*@ ]] && why="a user or password"
    [[ -n $why || $timestamp != *[?#]* ]] || why="a query or fragment"
    [ -z "$why" ] || die "the timestamp server $shown has $why in its URL, which the signing tool would show to every local user (ps) and BUILDINFO would publish: give a URL without a user, password, query or fragment"
    [[ $timestamp == http://* || $timestamp == https://* ]] || die "the timestamp server $shown is not an http:// or https:// address"
}

# Checks every option against its files and keys; sets subject,
# pfx_fingerprint (the SHA-256 fingerprint of the PKCS#12 file's
# certificate) and fingerprint (the OpenPGP key's).
check_signing() {
    temp_folder signing_work pelno-signing
    if [ -n "$sign" ]; then
        [ -z "$timestamp" ] || check_timestamp_url
        secret_file "$sign" "certificate file" cert.pfx
        secret_file "$sign_pass_file" "password file" cert.pass
        openssl pkcs12 -in "$signing_work/cert.pfx" -passin "file:$signing_work/cert.pass" -nokeys -clcerts -out "$signing_work/cert.pem" >/dev/null 2>&1 \
            || die "the certificate file $sign does not open with the password in $sign_pass_file: a wrong password, or no PKCS#12 file"
        subject=$(openssl x509 -in "$signing_work/cert.pem" -noout -subject 2>/dev/null | sed 's/^subject=//') \
            || die "the certificate file $sign holds no certificate for its key"
        openssl x509 -in "$signing_work/cert.pem" -noout -ext extendedKeyUsage 2>/dev/null | grep -q -w 'Code Signing' \
            || die "the certificate in $sign ($subject) is not for code signing: its extended key usage lacks codeSigning"
        openssl x509 -in "$signing_work/cert.pem" -noout -checkend 0 >/dev/null \
            || die "the certificate in $sign ($subject) has expired"
        pfx_fingerprint=$(openssl x509 -in "$signing_work/cert.pem" -noout -fingerprint -sha256 | sed 's/^[^=]*=//')
    fi
    if [ -n "$gpg_key" ]; then
        # (gpg runs what its home's gpg.conf names, and writes there.)
        need_safe_folder "${GNUPGHOME:-$HOME/.gnupg}" "take the GPG key from ${GNUPGHOME:-$HOME/.gnupg}" "keep it in a folder of your own"
        [ -z "$gpg_pass_file" ] || secret_file "$gpg_pass_file" "GPG passphrase file" gpg.pass
        # Every secret key that the name matches, by its primary key's
        # fingerprint: a name may match several, and gpg would take the first.
        local keys
        keys=$(gpg --batch --with-colons --list-secret-keys -- "$gpg_key" 2>/dev/null \
               | awk -F: '$1 == "sec" { primary = 1; next } primary && $1 == "fpr" { print $10; primary = 0 }' || true)
        [ -n "$keys" ] || die "there is no secret GPG key $gpg_key in ${GNUPGHOME:-$HOME/.gnupg}"
        [ "$(grep -c . <<<"$keys")" -eq 1 ] \
            || die "the GPG key $gpg_key matches $(grep -c . <<<"$keys") secret keys ($(paste -sd ' ' <<<"$keys" | sed 's/ /, /g')): give the full fingerprint of one"
        fingerprint=$keys
    fi
}

# The Debian packages (name and version) that own these commands; a command
# that no package owns (one built or wrapped locally) is named as such.
packages_of() {
    local packages="" owner tool
    for tool in "$@"; do
        if owner=$(dpkg -S "$(realpath "$(command -v "$tool")")" 2>/dev/null); then
            packages+=$(sed 's/: \/.*//; s/:[a-z0-9]*$//' <<<"$owner")$'\n'
        else
            echo "  $tool: not from a Debian package"
        fi
    done
    [ -z "$packages" ] || sort -u <<<"${packages%$'\n'}" | xargs dpkg-query -W -f='  ${Package} ${Version}\n'
}

# The bytes of FILE at OFFSET,LENGTH.
bytes_of() { dd if="$1" iflag=skip_bytes,count_bytes bs=65536 skip="${2%,*}" count="${2#*,}" status=none; }

# Whether the RFC 3161 timestamp in the signed EXE is for its signature:
# a token that its own certificate signed, whose message imprint is the
# hash of the signer's signature value. osslsigncode embeds whatever token
# the server sends. Sets timestamp_fault when it is not.
#
# (osslsigncode 2.9's "verify -TSA-CAfile" is not used for this: given a
# token for other bytes, it prints "Hash value mismatch" and "Timestamp
# Server Signature verification: failed", but then "Signature verification:
# ok" and ends with 0, so only its text would tell; and it needs the root of
# the timestamp server's chain, which a release is not given: with the
# token's own certificate it fails with "unable to get local issuer
# certificate" on a fitting token too. So the token is checked here, with
# openssl ts, against its own certificate.)
timestamp_fits() { # SIGNED_EXE
    local dir=$signing_work/timestamp value token
    mkdir "$dir"
    timestamp_fault="no RFC 3161 timestamp in the signature"
    osslsigncode extract-signature -in "$1" -out "$dir/signature.der" >/dev/null 2>&1 || return 1
    # The signature's DER as offset, depth, header length, length, type: the
    # signer's signature value is the last OCTET STRING at depth 5 before the
    # timestamp's attribute (1.3.6.1.4.1.311.3.3.1), whose value is the token.
    read -r value token < <(openssl asn1parse -inform DER -in "$dir/signature.der" 2>/dev/null \
        | sed -E 's/^ *([0-9]+):d=([0-9]+) +hl= *([0-9]+) l= *([0-9]+) (prim|cons): *(.*)$/\1 \2 \3 \4 \6/' \
        | awk '$2 == 5 && $5 == "OCTET" { value = ($1 + $3) "," $4 }
               found && $5 == "SEQUENCE" { print value, $1 "," ($3 + $4); exit }
               /:1\.3\.6\.1\.4\.1\.311\.3\.3\.1$/ { found = 1 }') || true
    [ -n "$value" ] && [ -n "$token" ] || return 1
    bytes_of "$dir/signature.der" "$value" >"$dir/value" && bytes_of "$dir/signature.der" "$token" >"$dir/token.der" || return 1
    openssl pkcs7 -inform DER -in "$dir/token.der" -print_certs -out "$dir/tsa.pem" >/dev/null 2>&1 || return 1
    if ! openssl ts -verify -data "$dir/value" -in "$dir/token.der" -token_in \
            -CAfile "$dir/tsa.pem" -partial_chain >"$dir/verify.log" 2>&1; then
        timestamp_fault=$(awk -F: '/:error:/ { print $6; exit }' "$dir/verify.log")
        return 1
    fi
}

# gpg-agent's cache of the key's passphrases: which of the key's keygrips
# it holds one for, and forgetting those it did not hold before.
gpg_keygrips() { gpg --batch --with-colons --with-keygrip --list-secret-keys -- "$fingerprint" 2>/dev/null | awk -F: '$1 == "grp" { print $10 }'; }
passphrase_cached() { # KEYGRIP
    gpg-connect-agent --no-autostart "KEYINFO $1" /bye 2>/dev/null \
        | awk -v grip="$1" '$1 == "S" && $2 == "KEYINFO" && $3 == grip && $7 == "1" { held = 1 } END { exit !held }'
}
# Forgets the passphrases that the release gave the agent; says how, if the
# agent still holds one, and fails.
forget_passphrase() {
    local grip
    for grip in $gpg_keygrips; do
        [[ " $gpg_cached_before " != *" $grip "* ]] || continue
        gpg-connect-agent --no-autostart "clear_passphrase --mode=normal $grip" /bye >/dev/null 2>&1
        if passphrase_cached "$grip"; then
            echo "$me: gpg-agent still holds the passphrase of the GPG key $fingerprint: gpg-connect-agent 'clear_passphrase --mode=normal $grip' /bye forgets it" >&2
            return 1
        fi
    done
}

# The SHA-256 fingerprint of the certificate that made the signature in
# the signed EXE: the one, among the certificates that the signature
# carries, with the serial number that its signer names.
signature_fingerprint() { # SIGNED_EXE
    local dir=$signing_work/signer serial pem
    mkdir "$dir"
    osslsigncode extract-signature -in "$1" -out "$dir/signature.der" >/dev/null 2>&1 || return 1
    openssl pkcs7 -inform DER -in "$dir/signature.der" -print >"$dir/signature.txt" 2>/dev/null || return 1
    # (A small serial number is printed in decimal, a large one in hex.)
    serial=$(awk '/^ *signer_info:/ { s = 1 } s && /^ *serial: / { print $2; exit }' "$dir/signature.txt")
    case $serial in
        0x[0-9A-Fa-f]*) serial=${serial#0x} serial=${serial^^} ;;
        [0-9]*) printf -v serial '%X' "$serial" ;;
        *) return 1 ;;
    esac
    [ $(( ${#serial} % 2 )) -eq 0 ] || serial=0$serial
    openssl pkcs7 -inform DER -in "$dir/signature.der" -print_certs -out "$dir/certs.pem" >/dev/null 2>&1 || return 1
    csplit -s -z -f "$dir/cert." "$dir/certs.pem" '/-----BEGIN CERTIFICATE-----/' '{*}' || return 1
    for pem in "$dir"/cert.*; do
        [ "$(openssl x509 -in "$pem" -noout -serial 2>/dev/null)" = "serial=$serial" ] || continue
        openssl x509 -in "$pem" -noout -fingerprint -sha256 | sed 's/^[^=]*=//'
        return 0
    done
    return 1
}

# sign_exe FILE: FILE signed in place, its unsigned bytes kept to compare.
sign_exe() {
    local signed=$1 unsigned=$signing_work/unsigned.exe
    mv -- "$signed" "$unsigned"
    if ! interruptible osslsigncode sign -pkcs12 "$signing_work/cert.pfx" -readpass "$signing_work/cert.pass" -h sha256 -n Pelno \
            ${timestamp:+-ts "$timestamp"} -in "$unsigned" -out "$signed" >"$signing_work/sign.log" 2>&1; then
        if [ -n "$timestamp" ] && grep -q -i 'timestamp' "$signing_work/sign.log"; then
            die "the timestamp server $timestamp gave no timestamp ($(grep -m1 -i -E 'failure|failed|error' "$signing_work/sign.log"))"
        fi
        die "signing Pelno.exe with $sign failed: $(grep -m1 -i -E 'fail|error' "$signing_work/sign.log")"
    fi
    [ -z "$timestamp" ] || timestamp_fits "$signed" \
        || die "the timestamp server $timestamp answered with a timestamp that does not fit the signature ($timestamp_fault)"
    # A rebuild gives the unsigned bytes: the signed file without its
    # signature must be exactly those.
    osslsigncode remove-signature -in "$signed" -out "$signing_work/removed.exe" >/dev/null 2>&1 \
        && cmp -s "$signing_work/removed.exe" "$unsigned" \
        || die "the signed Pelno.exe, its signature removed, is not the unsigned one"
    cert_fingerprint=$(signature_fingerprint "$signed") || die "the signature in the signed Pelno.exe names no certificate that it carries"
    [ "$cert_fingerprint" = "$pfx_fingerprint" ] \
        || die "Pelno.exe was signed with the certificate $cert_fingerprint, not with the one in $sign ($pfx_fingerprint)"
    exe_unsigned_hash=$(sha256sum -- "$unsigned" | cut -d' ' -f1)
}

signing_record() {
    local tools=()
    [ -z "$sign" ] || tools+=(osslsigncode openssl)
    [ -z "$gpg_key" ] || tools+=(gpg)
    [ ${#tools[@]} -gt 0 ] || return 0
    echo
    echo "Signed after the build:"
    if [ -n "$sign" ]; then
        echo "  Pelno.exe: Authenticode, SHA-256, signer: $subject;"
        echo "    certificate SHA-256 fingerprint: $cert_fingerprint;"
        if [ -n "$timestamp" ]; then
            echo "    timestamped (RFC 3161) by $timestamp"
        else
            echo "    not timestamped"
        fi
        echo "  With its signature removed (osslsigncode remove-signature), Pelno.exe is"
        echo "    the unsigned one above, byte for byte."
    fi
    if [ -n "$gpg_key" ]; then
        echo "  $release_sums: OpenPGP, in $release_signature;"
        echo "    key fingerprint: $fingerprint"
    fi
    echo "With these packages (name and version):"
    packages_of "${tools[@]}"
}

sign_sums() { # STAGE
    local stage=$1 passphrase=() gpg_status=0 grip
    gpg_keygrips="" gpg_cached_before=""
    if [ -n "$gpg_pass_file" ]; then
        passphrase=(--batch --pinentry-mode loopback --passphrase-file "$signing_work/gpg.pass")
        # The agent keeps the passphrase it is given: it forgets it again
        # afterwards, also when the release is interrupted meanwhile.
        gpg_keygrips=$(gpg_keygrips)
        for grip in $gpg_keygrips; do
            ! passphrase_cached "$grip" || gpg_cached_before+=" $grip"
        done
        on_exit forget_passphrase
    fi
    interruptible gpg "${passphrase[@]}" --yes --local-user "$fingerprint" --armor --detach-sign \
        --output "$stage/$release_signature" "$stage/$release_sums" >"$signing_work/gpg.log" 2>&1 || gpg_status=$?
    [ -z "$gpg_pass_file" ] || forget_passphrase || exit 1
    [ "$gpg_status" -eq 0 ] \
        || die "signing $release_sums with the GPG key $gpg_key failed: $(grep -m1 -v '^gpg: using' "$signing_work/gpg.log" | sed 's/^gpg: //')"
}

signed_by() {
    [ -z "$sign" ] || echo "Pelno.exe signed by $subject, certificate SHA-256 fingerprint $cert_fingerprint"
    [ -z "$gpg_key" ] || echo "$release_signature signed by the OpenPGP key $fingerprint"
}
