#!/usr/bin/env bash
# Builds Pelno.exe and starts it under Wine, in a private prefix. On a
# display it opens there and returns Pelno's exit code when its window
# closes; several may run side by side, each returning for its own Pelno,
# and Ctrl+C ends only this one's. Without a reachable display it runs
# Pelno on a private virtual display instead, saves a screenshot of the
# dialog and says where.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
scripts/build.sh windows Pelno
exe=build/windows/bin/Pelno.exe
echo "built $exe"

if [ -n "${DISPLAY:-}" ]; then
    if xdpyinfo >/dev/null 2>&1; then
        echo "starting Pelno on $DISPLAY"
        exec scripts/wine.sh build/windows/wine-here here "$exe"
    fi
    echo "cannot reach the display DISPLAY=$DISPLAY: running Pelno on a virtual display instead"
else
    echo "no display here (DISPLAY is not set): running Pelno on a virtual display instead"
fi
scripts/screenshots.sh build/screenshots
echo "screenshot of the dialog: $(pwd)/build/screenshots/main-dialog.png"
