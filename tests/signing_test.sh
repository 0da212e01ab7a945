#!/usr/bin/env bash
# The signed release, made by scripts/release.sh with keys made here and
# thrown away: a root CA with a code-signing certificate and one for
# timestamps, a timestamp server on 127.0.0.1, and a GPG key in a private
# GNUPGHOME. Checks the Authenticode signature with osslsigncode (against
# the root, and against another root) and with Windows' own WinVerifyTrust
# under Wine; that the signed Pelno.exe runs and keeps its version details;
# that removing the signature gives the unsigned build; the OpenPGP
# signature of SHA256SUMS, by the key asked for and not the keyring's
# default; the fingerprints of both keys in BUILDINFO and the output; that
# gpg-agent keeps no passphrase from the release; that no command the
# release runs gets a password among its arguments (every command on PATH
# recorded); relative paths from the caller's folder; each bad input's
# one-line message (secret files that others may read, a symlink, and as
# root 0600 files of another user's, a timestamp URL with a secret in it,
# a key two folders below one that every user may write, and a signing
# tool that signs with another certificate than the one given among them),
# with the earlier release left as it was; the certificate and password
# files replaced once the release has checked them (a stand-in
# osslsigncode holds it meanwhile): it signs with those it checked; as
# root, another user's build folder whose README.txt is a link to a secret
# of root's, and keys in a folder that another user's group may write,
# which they swap for their own once the release has checked them:
# refused, or signed with root's key, never theirs; and that no password
# shows anywhere. The release command is a copy of the test's own, so
# that no other run's release in this clone holds it up.
#
# Runs in a Wine session (scripts/wine-session.sh), where "wine" runs the
# Windows programs.
#
#   signing_test.sh SOURCE_DIR BUILD_FOLDER BUILT_EXE VERIFY_TRUST_EXE DRIVE_EXE RC
set -uo pipefail
source_dir=$1 build=$2 built=$3 verify_trust=$4 drive_exe=$5 rc=$6
source "$(dirname "$0")/checks.sh"
source "$source_dir/release/archive.sh"

temp_folder work pelno-sign /tmp
export GNUPGHOME=$work/gnupg
tsa_pid=
cleanup() {
    [ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null
    gpgconf --kill all 2>/dev/null
}
on_exit cleanup
cd "$work" || exit 1
# Keys and passwords are this user's alone, as the release asks of them.
umask 077

# --- Throwaway keys. Each password is new and unguessable, so that finding
# it anywhere can only mean it leaked.
new_password() { head -c 18 /dev/urandom | base64 | tr -d '/+='; }
new_password >cert.pass
new_password >wrong.pass
new_password >gpg.pass
new_password >timestamp.pass
cat >ca.cnf <<'EOF'
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[code_signing]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[server_only]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
[timestamping]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF
root() { # NAME SUBJECT
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.crt" -days 2 \
        -subj "$2" -config ca.cnf -extensions root
}
issued() { # NAME SUBJECT EXTENSIONS
    openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2" \
        && openssl x509 -req -in "$1.csr" -CA root.crt -CAkey root.key -CAcreateserial \
               -out "$1.crt" -days 2 -extfile ca.cnf -extensions "$3"
}
pfx() { openssl pkcs12 -export -in "$1.crt" -inkey "$1.key" -certfile root.crt -out "$1.pfx" -passout file:cert.pass; }
make_keys() {
    root root "/CN=Pelno Test Root" && root other_root "/CN=Another Root" \
        && issued signer "/CN=Pelno Test Publisher/O=Pelno Tests" code_signing && pfx signer \
        && issued server "/CN=Pelno Test Web Server" server_only && pfx server \
        && issued stand_in "/CN=Pelno Stand-in Signer" code_signing && pfx stand_in \
        && issued tsa "/CN=Pelno Test Timestamps" timestamping
} >keys.log 2>&1
check "a root CA, two code-signing and a server certificate (PKCS#12), a timestamp certificate" make_keys

# A timestamp server: openssl ts -reply behind an HTTP handler on 127.0.0.1.
cat >tsa.cnf <<EOF
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = $work/tsa.serial
signer_cert = $work/tsa.crt
signer_key = $work/tsa.key
certs = $work/tsa.crt
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
echo 01 >tsa.serial
# At /other-bytes it answers with a well-formed token for other bytes than
# those it was asked for.
cat >tsa.py <<'EOF'
import http.server, os, subprocess, sys, tempfile
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        with tempfile.TemporaryDirectory() as folder:
            if self.path.rstrip('/') == '/other-bytes':
                with open(os.path.join(folder, 'other'), 'wb') as file:
                    file.write(os.urandom(64))
                subprocess.run(['openssl', 'ts', '-query', '-data', os.path.join(folder, 'other'), '-sha256',
                                '-cert', '-out', os.path.join(folder, 'query')], capture_output=True)
            else:
                with open(os.path.join(folder, 'query'), 'wb') as file:
                    file.write(query)
            made = subprocess.run(['openssl', 'ts', '-reply', '-config', sys.argv[1],
                                   '-queryfile', os.path.join(folder, 'query'),
                                   '-out', os.path.join(folder, 'reply')], capture_output=True)
            reply = open(os.path.join(folder, 'reply'), 'rb').read() if made.returncode == 0 else b''
        self.send_response(200 if reply else 500)
        self.send_header('Content-Type', 'application/timestamp-reply')
        self.send_header('Content-Length', str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF
python3 tsa.py "$work/tsa.cnf" >tsa.port 2>tsa.log </dev/null &
tsa_pid=$!
check "the timestamp server listens on 127.0.0.1" wait_for "$patience" test -s tsa.port
timestamp_url=http://127.0.0.1:$(cat tsa.port)
# A port on which nothing listens: one the system handed out and took back.
closed_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# The agent caches passphrases for ten minutes, as gpg-agent does unless
# told otherwise, so that one left behind by a release shows.
mkdir -m 700 "$GNUPGHOME"
printf 'default-cache-ttl 600\nmax-cache-ttl 7200\n' >"$GNUPGHOME/gpg-agent.conf"
check "a GPG key with a passphrase, in a GNUPGHOME of the test's own" \
    gpg --batch --pinentry-mode loopback --passphrase-file gpg.pass \
        --quick-gen-key "Pelno Test Releases" ed25519 sign 2d
# Beside it, keys without a passphrase: the keyring's default, which signs
# when gpg is not told which key to use, and two that one name matches.
fingerprint_of() { gpg --batch --with-colons --list-secret-keys -- "$1" | awk -F: '$1 == "fpr" { print $10; exit }'; }
other_keys() {
    local name
    for name in "Pelno Test Default" "Pelno Twin (first)" "Pelno Twin (second)"; do
        gpg --batch --passphrase '' --quick-gen-key "$name" ed25519 sign 2d || return 1
    done
    echo "default-key $(fingerprint_of "Pelno Test Default")" >"$GNUPGHOME/gpg.conf"
} >other-keys.log 2>&1
check "a default key and two keys named Pelno Twin, without passphrases" other_keys
release_key=$(fingerprint_of "Pelno Test Releases")
default_key=$(fingerprint_of "Pelno Test Default")
twin_keys=$(gpg --batch --with-colons --list-secret-keys "Pelno Twin" | awk -F: '$1 == "sec" { s = 1; next } s && $1 == "fpr" { print $10; s = 0 }' | paste -sd ' ' | sed 's/ /, /')
# Signing with the key asked for and an empty passphrase: it works only while
# gpg-agent holds the passphrase.
signs_without_passphrase() {
    echo "a file to sign" >probe.txt
    gpg --batch --pinentry-mode loopback --passphrase '' --local-user "$release_key" --yes --detach-sign probe.txt \
        && echo "gpg signed with the key $release_key and an empty passphrase"
}

# Wrappers first on release.sh's PATH when wrapped is set: one for every
# command, which records its arguments in arguments.log; the signing tool's,
# with signing_tool_changes_a_byte set, changes one byte of the program
# after signing it, and with signing_tool_signs_as=PFX signs with that
# PKCS#12 file (its password the same) instead of the one it is given.
recording_path "$work/recording" "$work/arguments.log"
mkdir tools
{
    printf '#!/usr/bin/env bash\nargs=%q real=%q\n' "$work/arguments.log" "$(command -v osslsigncode)"
    cat <<'EOF'
{ printf '%s\0' "${0##*/}" "$@"; echo; } >>"$args"
if [ "$1" = sign ] && [ -n "${signing_tool_signs_as-}" ]; then
    given=("$@")
    set --
    for ((i = 0; i < ${#given[@]}; i++)); do
        set -- "$@" "${given[i]}"
        [ "${given[i]}" != -pkcs12 ] || { set -- "$@" "$signing_tool_signs_as"; i=$((i + 1)); }
    done
fi
# With osslsigncode_pauses=FOLDER, it holds a signing until FOLDER/go.
if [ "$1" = sign ] && [ -n "${osslsigncode_pauses-}" ]; then
    echo $$ >"$osslsigncode_pauses/held"
    for _ in $(seq 1200); do [ -e "$osslsigncode_pauses/go" ] && break; sleep 0.1; done
fi
"$real" "$@" || exit
[ "$1" = sign ] && [ -n "${signing_tool_changes_a_byte-}" ] || exit 0
while [ $# -gt 0 ] && [ "$1" != -out ]; do shift; done
size=$(stat -c %s "$2")
byte=$(od -An -tu1 -j $((size / 3)) -N1 "$2" | tr -d ' ')
printf "\\$(printf '%03o' $((byte ^ 1)))" | dd of="$2" bs=1 seek=$((size / 3)) conv=notrunc status=none
EOF
} >tools/osslsigncode
# And one for gpg: with gpg_pauses=FOLDER set, once it has signed it writes
# the PID of its caller, release.sh, to FOLDER/signed and waits for FOLDER/go.
{
    printf '#!/usr/bin/env bash\nargs=%q real=%q\n' "$work/arguments.log" "$(command -v gpg)"
    cat <<'EOF'
{ printf '%s\0' "${0##*/}" "$@"; echo; } >>"$args"
[ -n "${gpg_pauses-}" ] && [[ " $* " == *" --detach-sign "* ]] || exec "$real" "$@"
"$real" "$@"
status=$?
echo "$PPID" >"$gpg_pauses/signed"
for _ in $(seq 1200); do [ -e "$gpg_pauses/go" ] && break; sleep 0.1; done
exit "$status"
EOF
} >tools/gpg
chmod +x tools/osslsigncode tools/gpg

# --- The signed release: every option at once.
# release.sh publishes the release that the build made (--from-build), so
# nothing is written in the build folder that the other tests read.
release() { # LOG OPTIONS...: release.sh, its stdout and stderr in LOG.out and LOG.err
    local log=$1
    shift
    PATH=${wrapped:+$work/tools:$work/recording:}$PATH "$work/own/scripts/release.sh" --dirty --from-build "$build" "$@" >"$log.out" 2>"$log.err"
}
mkdir own
cp -r "$source_dir/scripts" "$source_dir/release" own/
signing=(--sign "$work/signer.pfx" --sign-pass-file "$work/cert.pass" --timestamp "$timestamp_url"
         --gpg-key "Pelno Test Releases" --gpg-pass-file "$work/gpg.pass")
check "release.sh signs with every option" release signed --out "$work/dist" "${signing[@]}"
[ -s signed.err ] && [ "$(grep -c . signed.err)" -gt 1 ] && indented signed.err
zip=$(cd dist && ls -- *.zip 2>/dev/null)
published=$(printf '%s\n' "$zip" "${beside_names[@]}" BUILDINFO SHA256SUMS SHA256SUMS.asc | LC_ALL=C sort | paste -sd ' ')
check "it published the archive, ${beside_names[*]}, BUILDINFO, SHA256SUMS and SHA256SUMS.asc ($(ls dist | paste -sd ' '))" \
    test "$(ls dist | LC_ALL=C sort | paste -sd ' ')" = "$published"
check "all of them 0644" eval '[ -z "$(find dist -type f ! -perm 0644)" ]'
mkdir unpacked
unzip -q "dist/$zip" -d unpacked
signed=$work/unpacked/Pelno.exe

verify_with() { osslsigncode verify -CAfile "$1" -TSA-CAfile "$1" -in "$signed"; }
verify_with root.crt >verify.log 2>&1
check "osslsigncode verify with the test root passes" grep -x 'Signature verification: ok' verify.log
check "it is SHA-256 Authenticode, by the signer" \
    eval 'grep -E "^Message digest algorithm *: SHA256" verify.log && grep -F "Subject: /CN=Pelno Test Publisher/O=Pelno Tests" verify.log'
check "and the timestamp" eval 'grep "Timestamp time:" verify.log && grep -F "Subject: /CN=Pelno Test Timestamps" verify.log'
check "it fails against another root" eval '! verify_with other_root.crt'

# --- What Windows says of it.
trust() { wine "$verify_trust" "$1" | tr -d '\r'; }
cp "$built" unsigned.exe
cp "$signed" flipped.exe
size=$(stat -c %s flipped.exe)
byte=$(od -An -tu1 -j $((size / 3)) -N1 flipped.exe | tr -d ' ')
# shellcheck disable=SC2059 # the format is an octal escape, for the byte it names
printf "\\$(printf '%03o' $((byte ^ 255)))" | dd of=flipped.exe bs=1 seek=$((size / 3)) conv=notrunc status=none
for row in "unpacked/Pelno.exe|0x00000000|signed: trusted" \
           "unsigned.exe|0x800b0100|unsigned: TRUST_E_NOSIGNATURE" \
           "flipped.exe|0x80096010|signed, one byte flipped: TRUST_E_BAD_DIGEST"; do
    IFS='|' read -r file expected what <<<"$row"
    result=$(trust "$file")
    check "WinVerifyTrust, $what ($result)" test "$result" = "$expected"
done

# --- The signed program itself.
check "removing the signature gives the unsigned build, byte for byte" \
    eval 'osslsigncode remove-signature -in "$signed" -out removed.exe && cmp removed.exe "$built"'
field() { sed -n "s/^$1: //p" dist/BUILDINFO; }
check "BUILDINFO gives the unsigned build's SHA-256 ($(field 'Pelno.exe unsigned, as a rebuild gives it'))" \
    test "$(field 'Pelno.exe unsigned, as a rebuild gives it')" = "sha256 $(sha256sum "$built" | cut -d' ' -f1)"
check "and the signed one's" test "$(field 'Pelno.exe in the archive')" = "sha256 $(sha256sum "$signed" | cut -d' ' -f1) (signed)"
signed_by() {
    grep -F "Pelno.exe: Authenticode, SHA-256, signer: CN = Pelno Test Publisher, O = Pelno Tests;" dist/BUILDINFO \
        && grep -F "timestamped (RFC 3161) by $timestamp_url" dist/BUILDINFO
}
check "BUILDINFO says it is signed, by whom, and timestamped" signed_by
shows() { # FILE LINE: whether FILE holds that line, else what it holds
    grep -q -x -F -- "$2" "$1" || { echo "no line '$2' in $1, which holds:"; cat "$1"; return 1; }
}
cert_fingerprint=$(openssl x509 -in signer.crt -noout -fingerprint -sha256 | sed 's/^[^=]*=//')
check "BUILDINFO gives the certificate's SHA-256 fingerprint, as openssl says ($cert_fingerprint)" \
    shows dist/BUILDINFO "    certificate SHA-256 fingerprint: $cert_fingerprint;"
check "and the OpenPGP key's full fingerprint, as gpg says ($release_key)" shows dist/BUILDINFO "    key fingerprint: $release_key"
check "the output names both" eval 'shows signed.out "Pelno.exe signed by CN = Pelno Test Publisher, O = Pelno Tests, certificate SHA-256 fingerprint $cert_fingerprint" \
    && shows signed.out "SHA256SUMS.asc signed by the OpenPGP key $release_key"'
check "BUILDINFO names the signing tools' packages" \
    eval 'grep -E "^  osslsigncode [^ ]+$" dist/BUILDINFO && grep -E "^  gpg [^ ]+$" dist/BUILDINFO'
resources() { "$rc" -i "$1" -O rc 2>&1; }
check "its resources, version details included, are the unsigned build's" \
    eval 'resources "$built" >built.rc && resources "$signed" >signed.rc && grep -q ProductVersion signed.rc && cmp built.rc signed.rc'
runs_and_rolls() {
    wine "$signed" </dev/null >pelno.log 2>&1 &
    local pelno=$! line
    line=$(wine "$drive_exe" roll 5 | tr -d '\r')
    if [[ ! $line =~ ^[1-6](\+[1-6]){4}=[0-9]+$ ]]; then
        echo "5D6 showed '$line'; Pelno.exe $(gone "$pelno" && echo "had ended" || echo "still ran"), its output: $(tr -d '\r' <pelno.log)"
        kill "$pelno"
        return 1
    fi
    wine "$drive_exe" close
    exit_code_within "$pelno" "$patience"
    [ "$code" = 0 ] || { echo "exit code $code"; return 1; }
}
check "the signed Pelno.exe starts, rolls 5D6 and ends with 0 on Close" runs_and_rolls

# --- The checksum list and its OpenPGP signature, as a user downloads them.
mkdir downloaded
cp dist/* downloaded/
check "sha256sum -c SHA256SUMS passes in a folder of just the published files" \
    eval '(cd downloaded && sha256sum -c SHA256SUMS)'
check "gpg --verify SHA256SUMS.asc SHA256SUMS passes" gpg --verify downloaded/SHA256SUMS.asc downloaded/SHA256SUMS
# The READMEs' steps for a signed release: the archive, SHA256SUMS and its
# signature, and no more.
mkdir three-files
cp dist/"$zip" dist/SHA256SUMS dist/SHA256SUMS.asc three-files/
check "with just the archive, SHA256SUMS and SHA256SUMS.asc downloaded, gpg --verify and sha256sum --check --ignore-missing end with 0" \
    eval '(cd three-files && gpg --verify SHA256SUMS.asc SHA256SUMS && sha256sum --check --ignore-missing SHA256SUMS)'
sed -i '1s/^./x/' downloaded/SHA256SUMS
check "and fails once a byte of SHA256SUMS changes" eval '! gpg --verify downloaded/SHA256SUMS.asc downloaded/SHA256SUMS'
signature_key=$(gpg --status-fd 1 --verify dist/SHA256SUMS.asc dist/SHA256SUMS 2>/dev/null | awk '$2 == "VALIDSIG" { print $NF }')
check "SHA256SUMS.asc is by the key asked for ($release_key), not the keyring's default ($default_key): $signature_key" \
    test "$signature_key" = "$release_key"
check "gpg-agent holds no passphrase from the release: signing with an empty one fails" eval '! signs_without_passphrase'

# --- Relative paths, from the caller's folder (not release.sh's), with the
# signing tool's command lines recorded; and the agent holding the key's
# passphrase before, which is the user's own and stays.
mkdir -p caller/keys
cp signer.pfx cert.pass gpg.pass caller/keys/
check "gpg-agent holds the passphrase before the next release" \
    eval 'echo "a file to sign" >probe.txt && gpg --batch --pinentry-mode loopback --passphrase-file gpg.pass --local-user "$release_key" --yes --detach-sign probe.txt \
          && signs_without_passphrase'
from_caller() {
    (cd caller && wrapped=1 release "$work/relative" --out dist --sign keys/signer.pfx --sign-pass-file keys/cert.pass \
                                    --gpg-key "$release_key" --gpg-pass-file keys/gpg.pass) || { cat relative.err; return 1; }
}
check "release.sh called from another folder with relative paths signs" from_caller
check "with the caller's certificate, into the caller's folder" \
    shows caller/dist/BUILDINFO "    certificate SHA-256 fingerprint: $cert_fingerprint;"
check "and gpg-agent still holds the passphrase that it held before" signs_without_passphrase
# shellcheck disable=SC2034 # read in the eval of a check below
keygrip=$(gpg --batch --with-colons --with-keygrip --list-secret-keys "$release_key" | awk -F: '$1 == "grp" { print $10; exit }')
check "which the test makes it forget" \
    eval 'gpg-connect-agent "clear_passphrase --mode=normal $keygrip" /bye && ! signs_without_passphrase'
no_password_argument() {
    local ran
    ran=$(cut -d '' -f1 arguments.log | sort | uniq -c | paste -sd ' ')
    grep -a -q '^osslsigncode' arguments.log && grep -a -q '^gpg' arguments.log && grep -a -q '^openssl' arguments.log \
        || { echo "the signing tools did not all run: $ran"; return 1; }
    ! grep -a -F -e "$(cat cert.pass)" -e "$(cat gpg.pass)" arguments.log | tr '\0' ' '
}
check "no command that the release ran got a password among its arguments ($(grep -c '' arguments.log) commands)" \
    no_password_argument

# --- Bad input: one line naming the problem, a non-zero exit, and the
# earlier release untouched (no unsigned archive where a signed one was asked for).
listing() { (cd dist && sha256sum -- * && stat -c '%a %n' -- *); }
before=$(listing)
with() { # OPTION VALUE: the signing options with that one changed
    local i options=("${signing[@]}")
    for ((i = 0; i < ${#options[@]}; i += 2)); do
        [ "${options[i]}" != "$1" ] || options[i + 1]=$2
    done
    printf '%s\0' "${options[@]}"
}
mkfifo not_a_file
cp signer.pfx open.pfx && chmod 644 open.pfx
cp cert.pass open.pass && chmod 666 open.pass
cp gpg.pass shared.pass && chmod 620 shared.pass
cases=(
    "a wrong certificate password|--sign-pass-file|$work/wrong.pass|does not open with the password in $work/wrong.pass"
    "a missing certificate file|--sign|$work/nowhere.pfx|the certificate file $work/nowhere.pfx does not exist"
    "--sign with an empty file name|--sign||--sign needs a value"
    "a password file that is no file|--sign-pass-file|$work/not_a_file|the password file $work/not_a_file is not a file"
    "a certificate without the code-signing purpose|--sign|$work/server.pfx|is not for code signing"
    "an unreachable timestamp server|--timestamp|http://127.0.0.1:$closed_port|the timestamp server http://127.0.0.1:$closed_port gave no timestamp"
    "an unknown GPG key|--gpg-key|No Such Key Anywhere|there is no secret GPG key No Such Key Anywhere"
    "a GPG key name that two secret keys match|--gpg-key|Pelno Twin|the GPG key Pelno Twin matches 2 secret keys ($twin_keys)"
    "a timestamp for other bytes|--timestamp|$timestamp_url/other-bytes|the timestamp server $timestamp_url/other-bytes answered with a timestamp that does not fit the signature (message imprint mismatch)"
    "a timestamp URL with a user and password|--timestamp|http://pelno:$(cat timestamp.pass)@127.0.0.1:$(cat tsa.port)/|the timestamp server http://...@127.0.0.1:$(cat tsa.port)/ has a user or password in its URL"
    "a timestamp URL with a key in its query|--timestamp|$timestamp_url/tsa?apikey=$(cat timestamp.pass)|the timestamp server $timestamp_url/tsa... has a query or fragment in its URL"
    "a timestamp URL with a token in its fragment|--timestamp|$timestamp_url/tsa#$(cat timestamp.pass)|the timestamp server $timestamp_url/tsa... has a query or fragment in its URL"
    "a PKCS#12 file that others may read|--sign|$work/open.pfx|the certificate file $work/open.pfx may be read or written by other users (mode 644): make it yours alone (chmod 600 '$work/open.pfx')"
    "a password file that others may read|--sign-pass-file|$work/open.pass|the password file $work/open.pass may be read or written by other users (mode 666)"
    "a passphrase file that others may write|--gpg-pass-file|$work/shared.pass|the GPG passphrase file $work/shared.pass may be read or written by other users (mode 620)"
    "a signing tool that changes one more byte|--sign|$work/signer.pfx|the signed Pelno.exe, its signature removed, is not the unsigned one|signing_tool_changes_a_byte=1"
    "a wrong GPG passphrase|--gpg-pass-file|$work/wrong.pass|signing SHA256SUMS with the GPG key Pelno Test Releases failed"
)
ln -s cert.pass linked.pass
cases+=("a password file that is a symlink|--sign-pass-file|$work/linked.pass|the password file $work/linked.pass is a symlink (to cert.pass)")
# The fingerprint named is the signature's, not the PKCS#12 file's: a
# signing tool that signs with another certificate is caught.
stand_in_fingerprint=$(openssl x509 -in stand_in.crt -noout -fingerprint -sha256 | sed 's/^[^=]*=//')
cases+=("a signing tool that signs with another certificate|--sign|$work/signer.pfx|Pelno.exe was signed with the certificate $stand_in_fingerprint, not with the one in $work/signer.pfx|signing_tool_signs_as=$work/stand_in.pfx")
# Every folder above a secret file is looked at, not only its own.
mkdir -p open-keys/deeper
chmod 0777 open-keys
cp signer.pfx open-keys/deeper/
cases+=("a PKCS#12 file two folders below one that every user may write|--sign|$work/open-keys/deeper/signer.pfx|$work/open-keys may be written by every user")
# GNUPGHOME is a folder that the user names too: its gpg.conf may name a
# program for gpg to run.
mkdir open-gnupg && chmod 0777 open-gnupg
GNUPGHOME=$work/open-gnupg release open-home --out "$work/dist" --gpg-key "Pelno Test Releases"
code=$?
check "a GNUPGHOME that every user may write: exit code $code and one line naming it" \
    eval '[ "$code" -ne 0 ] && [ "$(grep -c "^release.sh: " open-home.err)" -eq 1 ] && grep -q -F "$work/open-gnupg may be written by every user" open-home.err || { cat open-home.err; false; }'
check "  and nothing of gpg's is made in it ($(ls -A open-gnupg | tr '\n' ' '))" eval '[ -z "$(ls -A open-gnupg)" ]'
if other_user; then
    for file in signer.pfx cert.pass; do
        cp "$file" "their-$file" && chown "$other" "their-$file" && chmod 600 "their-$file"
    done
    cases+=("a PKCS#12 file of another user's, mode 0600|--sign|$work/their-signer.pfx|the certificate file $work/their-signer.pfx belongs to $other"
            "a password file of another user's, mode 0600|--sign-pass-file|$work/their-cert.pass|the password file $work/their-cert.pass belongs to $other")
else
    echo "skip: secret files of another user's: only root can make another user"
fi
if [ "$(id -u)" -ne 0 ]; then
    cp cert.pass unreadable.pass && chmod 000 unreadable.pass
    cases+=("an unreadable password file|--sign-pass-file|$work/unreadable.pass|the password file $work/unreadable.pass cannot be read")
fi
for row in "${cases[@]}"; do
    IFS='|' read -r what option value says setting <<<"$row"
    mapfile -d '' -t options < <(with "$option" "$value")
    [ -z "$setting" ] || export wrapped=1 "${setting?}"
    release bad --out "$work/dist" "${options[@]}"
    code=$?
    [ -z "$setting" ] || unset wrapped "${setting%%=*}"
    cat bad.out bad.err >>bad-all.log
    cat dist/* >>bad-releases.log 2>/dev/null
    # (Another test run in this clone may be making a release: the line
    # that says this one waits for it names no problem.)
    problem_lines() { grep '^release.sh: ' bad.err | grep -v '^release.sh: waiting for '; }
    one_line() {
        [ "$code" -ne 0 ] || { echo "exit code 0"; return 1; }
        local lines
        lines=$(problem_lines)
        [ "$(grep -c . <<<"$lines")" -eq 1 ] && [[ $lines == *"$says"* ]] || { cat bad.err; return 1; }
    }
    check "$what: exit code $code and one line: $(problem_lines | head -n 1)" one_line
    check "$what: the earlier release is as it was" test "$(listing)" = "$before"
done

# --- Another user's build folder, whose README.txt is a link to a secret
# of root's: a release that followed it would publish the secret. Refused,
# as the other user's folder.
if [ -n "$other" ]; then
    theirs=$work/their-build
    mkdir -p "$theirs/release" "$theirs/bin"
    cp "$built" "$theirs/bin/Pelno.exe"
    ln -s "$work/cert.pass" "$theirs/release/README.txt"
    sed -e "s|^exe=.*|exe=$theirs/bin/Pelno.exe|" -e "s|^readme=.*|readme=$theirs/release/README.txt|" \
        "$build/release/inputs" >"$theirs/release/inputs"
    chown -R -h "$other:$other" "$theirs"
    "$work/own/scripts/release.sh" --dirty --from-build "$theirs" --out "$work/from-theirs" \
        --sign "$work/signer.pfx" --sign-pass-file "$work/cert.pass" >theirs.out 2>theirs.err
    code=$?
    cat theirs.out theirs.err >>bad-all.log
    check "--from-build $other's folder, its README.txt a link to root's password file: refused with one line naming it and $other (exit code $code)" \
        eval '[ "$code" -ne 0 ] && [ "$(grep -c -v "^install-deps.sh: " theirs.err)" -eq 1 ] && grep -q -F "$theirs belongs to $other" theirs.err || { cat theirs.out theirs.err; false; }'
    check "  root's password is published nowhere ($(ls "$work/from-theirs" 2>/dev/null | paste -sd ' '))" \
        eval '[ ! -e "$work/from-theirs" ] || ! { grep -r -q -F -- "$(cat cert.pass)" "$work/from-theirs" || unzip -p "$work/from-theirs"/*.zip | grep -q -F -- "$(cat cert.pass)"; }'
fi

# --- Root's keys in a folder that a group of the other user's may write
# (root:GROUP 2770): once the release has checked them, and while it signs
# (a stand-in osslsigncode holds it), the other user renames their own
# PKCS#12 file and password over root's. The release is refused, or signs
# with root's certificate; never with theirs.
if [ -n "$other" ]; then
    openssl req -newkey rsa:2048 -nodes -keyout someone.key -out someone.csr -subj "/CN=Someone Else" >keys.log 2>&1 \
        && openssl x509 -req -in someone.csr -CA root.crt -CAkey root.key -CAcreateserial -out someone.crt -days 2 \
               -extfile ca.cnf -extensions code_signing >>keys.log 2>&1 \
        && new_password >someone.pass \
        && openssl pkcs12 -export -in someone.crt -inkey someone.key -out someone.pfx -passout file:someone.pass >>keys.log 2>&1 \
        || fail "the other user's code-signing certificate: $(cat keys.log)"
    temp_folder shared pelno-sign-shared /tmp
    chmod 0711 "$shared"
    mkdir "$shared/keys"
    chgrp "$other" "$shared/keys" && chmod 2770 "$shared/keys"
    cp signer.pfx cert.pass "$shared/keys/"
    install -o "$other" -g "$other" -m 0600 someone.pfx "$shared/keys/.their.pfx"
    install -o "$other" -g "$other" -m 0600 someone.pass "$shared/keys/.their.pass"
    mkdir pause-sign
    osslsigncode_pauses=$work/pause-sign wrapped=1 release swapped --out "$work/swapped" \
        --sign "$shared/keys/signer.pfx" --sign-pass-file "$shared/keys/cert.pass" &
    releasing=$!
    wait_for "$patience" eval '[ -s pause-sign/held ] || gone "$releasing"'
    if [ -s pause-sign/held ]; then
        as_other mv -f "$shared/keys/.their.pfx" "$shared/keys/signer.pfx" && as_other mv -f "$shared/keys/.their.pass" "$shared/keys/cert.pass"
        echo "held at the signing: $other renamed their PKCS#12 file and password over root's"
    fi
    touch pause-sign/go
    exit_code_within "$releasing" "$patience"
    cat swapped.out swapped.err >>bad-all.log
    roots_or_refused() {
        if [ "$code" != 0 ]; then
            [ "$(grep -c -v "^install-deps.sh: " swapped.err)" -eq 1 ] && grep -q -F "$shared/keys may be written by the group $other" swapped.err \
                || { echo "exit code $code:"; cat swapped.out swapped.err; return 1; }
            return
        fi
        mkdir swapped-unpacked && unzip -q swapped/*.zip -d swapped-unpacked || return 1
        osslsigncode verify -CAfile root.crt -in swapped-unpacked/Pelno.exe >swapped-verify.log 2>&1
        grep -q -F "Subject: /CN=Pelno Test Publisher/O=Pelno Tests" swapped-verify.log && ! grep -q -F "Someone Else" swapped-verify.log \
            || { echo "the published Pelno.exe is signed by:"; grep -F "Subject:" swapped-verify.log; echo "BUILDINFO says:"; grep -F fingerprint swapped/BUILDINFO; return 1; }
    }
    check "keys in a folder that $other's group may write, swapped for theirs after the check: refused with one line, or signed by root's certificate (exit code $code)" \
        roots_or_refused
else
    echo "skip: another user's build folder, and keys swapped by another user: only root can make another user"
fi

# --- The certificate file and the password file replaced once the release
# has checked them, while a stand-in osslsigncode holds the signing (by
# another code-signing certificate with the same password, and a wrong
# password): it signs with the files it checked.
mkdir -p replaced/keys pause-replaced
cp signer.pfx cert.pass replaced/keys/
osslsigncode_pauses=$work/pause-replaced wrapped=1 release replaced --out "$work/replaced/dist" \
    --sign "$work/replaced/keys/signer.pfx" --sign-pass-file "$work/replaced/keys/cert.pass" &
releasing=$!
wait_for "$patience" eval '[ -s pause-replaced/held ] || gone "$releasing"'
# shellcheck disable=SC2034 # read in the eval of a check below
held=
if [ -s pause-replaced/held ]; then
    # shellcheck disable=SC2034 # read in the eval of a check below
    cp stand_in.pfx replaced/keys/signer.pfx && cp wrong.pass replaced/keys/cert.pass && held=1
fi
touch pause-replaced/go
exit_code_within "$releasing" "$patience"
cat replaced.out replaced.err >>bad-all.log
check "the certificate and password files replaced while the signing is held: it signs with those it checked (exit code $code)" \
    eval '[ -n "$held" ] && [ "$code" = 0 ] && shows replaced/dist/BUILDINFO "    certificate SHA-256 fingerprint: $cert_fingerprint;" \
          || { echo "held: ${held:-no}"; cat replaced.err; false; }'

# --- A release stopped (SIGTERM) once gpg has signed, while the agent holds
# the passphrase: it forgets it all the same, and the earlier release stays.
mkdir pause
stopped_release() {
    gpg_pauses=$work/pause wrapped=1 release stopped --out "$work/dist" "${signing[@]}" &
    local job=$!
    wait_for "$patience" test -s pause/signed || { echo "gpg did not sign"; cat stopped.err; touch pause/go; kill "$job"; return 1; }
    kill -TERM "$(cat pause/signed)"
    touch pause/go
    exit_code_within "$job" "$patience"
    [ "$code" = 143 ] || { echo "release.sh ended with $code"; cat stopped.err; return 1; }
}
check "a release stopped with SIGTERM once gpg has signed ends with 143" stopped_release
check "gpg-agent holds no passphrase from it" eval '! signs_without_passphrase'
check "the earlier release is as it was" test "$(listing)" = "$before"
cat stopped.out stopped.err >>bad-all.log

# --- No password anywhere: not in what the commands printed, not in a
# file of a release (each bad input's too), nor in the files inside the archive.
leaked() {
    local password found=
    for password in "$(cat cert.pass)" "$(cat gpg.pass)" "$(cat wrong.pass)" "$(cat timestamp.pass)"; do
        found+=$(grep -r -l -a -F -- "$password" signed.out signed.err relative.out relative.err bad-all.log \
                      bad-releases.log dist caller/dist unpacked 2>/dev/null)
    done
    [ -z "$found" ] || { echo "found in: $found"; return 1; }
}
check "no password, the timestamp server's included, shows in any output, or in any file of the releases or the archive" leaked

finish
