#!/usr/bin/env bash
# Installs the Debian packages that building and testing Pelno needs:
# the i686 mingw-w64 cross compiler, Wine (32-bit), Xvfb, CMake, GoogleTest,
# Google Benchmark, ImageMagick (screenshots), and openbox, wmctrl and
# xdotool (the desktop test), zip and unzip (the release). Skips what is
# already there.
set -euo pipefail

packages=(cmake g++ make g++-mingw-w64-i686 googletest libgtest-dev
          libbenchmark-dev wine wine32:i386 fonts-wine xvfb x11-utils
          openbox wmctrl xdotool zip unzip
          imagemagick)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "install-deps: adding the i386 architecture (for 32-bit Wine)"
    "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' \
        || missing+=("$p")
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
