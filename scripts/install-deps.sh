#!/usr/bin/env bash
# Installs the Debian packages that building and testing Pelno needs:
# the i686 mingw-w64 cross compiler, Wine (32-bit), Xvfb, CMake and Ninja,
# GoogleTest, Google Benchmark, ImageMagick (screenshots), openbox, wmctrl
# and xdotool (the desktop test), zip and unzip (the release), and the
# locale and time zone data that the reproducibility check builds under.
# Skips what is already there; that takes one query.
set -euo pipefail

packages=(cmake ninja-build g++ make g++-mingw-w64-i686 googletest libgtest-dev
          libbenchmark-dev wine wine32:i386 fonts-wine xvfb x11-utils
          openbox wmctrl xdotool zip unzip locales tzdata
          imagemagick)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [[ " $(dpkg --print-foreign-architectures | tr '\n' ' ') " != *" i386 "* ]]; then
    echo "install-deps: adding the i386 architecture (for 32-bit Wine)"
    "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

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

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
