#!/usr/bin/env bash
# Installs the Debian packages that building and testing Pelno needs, each
# listed below with what it is for. Skips what is already there; that takes
# one query. Before anything is installed (and before sudo may ask for a
# password) it says which packages are missing and why each is needed.
set -euo pipefail
usage="usage: scripts/install-deps.sh
Installs the Debian packages that building and testing Pelno need, saying which and why first."
source "$(dirname "$0")/lib/common.sh"
options "" "$@"
[ ${#arguments[@]} -eq 0 ] || misuse "no arguments, please"

# Each package and what it is for, in one table: "PACKAGE|WHAT IT IS FOR".
table=(
    "cmake|the build" "ninja-build|the build" "g++|the native tests" "make|the native tests"
    "g++-mingw-w64-i686|the Windows cross compiler" "googletest|the tests" "libgtest-dev|the tests"
    "libbenchmark-dev|the benchmarks" "wine|running Pelno and its tests" "wine32:i386|32-bit Wine"
    "fonts-wine|Wine's fonts" "xvfb|the tests' virtual displays" "xauth|the displays' cookies"
    "x11-utils|looking at a display" "openbox|the desktop test's window manager"
    "wmctrl|the desktop test" "xdotool|the desktop test" "zip|the release" "unzip|the release checks"
    "locales|the reproducibility check's locale" "tzdata|the reproducibility check's time zone"
    "imagemagick|the screenshots" "osslsigncode|signing a release" "openssl|signing a release"
    "gnupg|signing a release" "python3|the signing test's timestamp server"
    "bash-builtins|the commands' locks and file checks" "shellcheck|the shell scripts' check"
)
declare -A why=()
packages=()
for row in "${table[@]}"; do
    packages+=("${row%%|*}")
    why[${row%%|*}]=${row#*|}
done

# One query for all: "name:arch" of each installed one (it fails when dpkg
# has never heard of one, as on a fresh machine); a name without an
# architecture means the machine's own (or "all").
native=$(dpkg --print-architecture)
installed=" $(dpkg-query -W -f='${Package}:${Architecture}=${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null \
              | sed -n 's/=ii *$//p' | tr '\n' ' ' || true) "
missing=()
for p in "${packages[@]}"; do
    if [[ $p == *:* ]]; then
        [[ $installed == *" $p "* ]] || missing+=("$p")
    else
        [[ $installed == *" $p:$native "* || $installed == *" $p:all "* ]] || missing+=("$p")
    fi
done
add_i386=
[[ " $(dpkg --print-foreign-architectures | tr '\n' ' ') " == *" i386 "* ]] || add_i386=1

if [ ${#missing[@]} -eq 0 ] && [ -z "$add_i386" ]; then
    echo "$me: all packages present"
    exit 0
fi
[ -z "$add_i386" ] || echo "$me: missing: the i386 architecture (for 32-bit Wine)"
for p in "${missing[@]}"; do
    echo "$me: missing: $p (for ${why[$p]})"
done

# Root installs; anyone else through sudo, when sudo may be used here: at
# once, or with a password typed at a terminal. Otherwise it stops before
# anything is built and says what an administrator runs.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
    reason=
    if ! command -v sudo >/dev/null 2>&1; then
        reason="sudo is not installed"
    elif ! sudo -n true 2>/dev/null; then
        if ! { : </dev/tty; } 2>/dev/null; then
            reason="sudo needs a password and there is no terminal to type it at"
        elif ! { echo "$me: installing them through sudo, which may ask for $(id -un)'s password" >&2; sudo -v; }; then
            reason="$(id -un) may not use sudo here"
        fi
    fi
    if [ -n "$reason" ]; then
        command="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
        [ -z "$add_i386" ] || command="dpkg --add-architecture i386 && $command"
        echo "$me: these packages are missing: ${missing[*]}; $reason, so ask an administrator to run, as root: $command" >&2
        exit 1
    fi
fi

if [ -n "$add_i386" ]; then
    echo "$me: adding the i386 architecture (for 32-bit Wine)"
    "${as_root[@]}" dpkg --add-architecture i386
fi
echo "$me: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "$me: done"
