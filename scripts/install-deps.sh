#!/usr/bin/env bash
# Installs the Debian packages that building and testing Pelno needs:
# the i686 mingw-w64 cross compiler, Wine (32-bit), Xvfb, CMake and Ninja,
# GoogleTest, Google Benchmark, xauth (the displays' cookies), ImageMagick
# (screenshots), openbox, wmctrl
# and xdotool (the desktop test), zip and unzip (the release), and the
# locale and time zone data that the reproducibility check builds under,
# and what signs a release and its tests check the signatures with:
# osslsigncode, OpenSSL, GnuPG, and Python for a test timestamp server.
# Skips what is already there; that takes one query.
set -euo pipefail

packages=(cmake ninja-build g++ make g++-mingw-w64-i686 googletest libgtest-dev
          libbenchmark-dev wine wine32:i386 fonts-wine xvfb xauth x11-utils
          openbox wmctrl xdotool zip unzip locales tzdata
          imagemagick osslsigncode openssl gnupg python3)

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
    echo "install-deps: all packages present"
    exit 0
fi

# Root installs; anyone else through sudo, when sudo may be used here: at
# once, or with a password typed at a terminal. Otherwise it stops before
# anything is built and says what an administrator runs.
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
    why=
    if ! command -v sudo >/dev/null 2>&1; then
        why="sudo is not installed"
    elif ! sudo -n true 2>/dev/null; then
        if ! { : </dev/tty; } 2>/dev/null; then
            why="sudo needs a password and there is no terminal to type it at"
        elif ! sudo -v; then
            why="$(id -un) may not use sudo here"
        fi
    fi
    if [ -n "$why" ]; then
        command="apt-get update && apt-get install --no-install-recommends ${missing[*]}"
        [ -z "$add_i386" ] || command="dpkg --add-architecture i386 && $command"
        echo "install-deps: these packages are missing: ${missing[*]}; $why, so ask an administrator to run, as root: $command" >&2
        exit 1
    fi
fi

if [ -n "$add_i386" ]; then
    echo "install-deps: adding the i386 architecture (for 32-bit Wine)"
    "${as_root[@]}" dpkg --add-architecture i386
fi
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
