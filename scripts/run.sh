#!/usr/bin/env bash
# Builds Pelno.exe and starts it under Wine, in the build's private prefix.
# On a machine with a display it opens there; without one it runs on a
# private virtual display, saves a screenshot of the dialog and says where.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target Pelno >/dev/null
exe=build/windows/bin/Pelno.exe
echo "built $exe"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    echo "starting Pelno on $DISPLAY"
    exec scripts/wine.sh build/windows/wine-here here "$exe"
fi

echo "no display here: running Pelno on a virtual display instead"
scripts/screenshots.sh build/screenshots
echo "screenshot of the dialog: $(pwd)/build/screenshots/main-dialog.png"
