#!/usr/bin/env bash
# Makes a release for Windows users in dist/: Pelno-<version>-win32.zip
# (Pelno.exe and README.txt) and SHA256SUMS, for the archive and Pelno.exe.
# The same sources give the same bytes on any machine like this one, so
# anyone can rebuild a release and compare its SHA256SUMS.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh >&2
cmake --preset windows >/dev/null
cmake --build --preset windows --target release >/dev/null

rm -rf dist
mkdir dist
cp build/windows/dist/* dist/
echo "release in $(pwd)/dist:"
ls -l dist | tail -n +2
echo "SHA256SUMS:"
cat dist/SHA256SUMS
