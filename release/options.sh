# The release's options, parsed in this one place for scripts/release.sh and
# the signing it asks for. Sourced after scripts/lib.sh. Files are taken as
# the caller names them, from the caller's folder.
#
#   parse_release_options ARGS...   sets dirty_ok, from_build, out, cert,
#                                   cert_pass, timestamp, gpg_key and gpg_pass
release_usage="usage: scripts/release.sh [--dirty] [--from-build BUILD_FOLDER] [--out DIR] [--sign CERT.pfx --sign-pass-file FILE [--timestamp URL]] [--gpg-key KEY [--gpg-pass-file FILE]]"

parse_release_options() {
    dirty_ok= from_build= out= cert= cert_pass= timestamp= gpg_key= gpg_pass=
    local value
    while [ $# -gt 0 ]; do
        case $1 in
            --dirty) dirty_ok=1; shift; continue ;;
            --from-build|--out|--sign|--sign-pass-file|--timestamp|--gpg-key|--gpg-pass-file)
                value=$(value_of "$@") || exit 2 ;;
            *) misuse "unknown option $1" ;;
        esac
        case $1 in
            --from-build) from_build=$(caller_path "$value") ;;
            --out) out=$(caller_path "$value") ;;
            --sign) cert=$(caller_path "$value") ;;
            --sign-pass-file) cert_pass=$(caller_path "$value") ;;
            --timestamp) timestamp=$value ;;
            --gpg-key) gpg_key=$value ;;
            --gpg-pass-file) gpg_pass=$(caller_path "$value") ;;
        esac
        shift 2
    done
    [ -z "$cert" ] || [ -n "$cert_pass" ] || misuse "--sign needs --sign-pass-file FILE (the password is read from a file only)"
    [ -n "$cert" ] || [ -z "$cert_pass$timestamp" ] || misuse "--sign-pass-file and --timestamp go with --sign CERT.pfx"
    [ -n "$gpg_key" ] || [ -z "$gpg_pass" ] || misuse "--gpg-pass-file goes with --gpg-key KEY"
}
