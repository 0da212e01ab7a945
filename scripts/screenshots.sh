#!/usr/bin/env bash
# Takes the README's pictures from the real program: Pelno in a Wine virtual
# desktop on a private Xvfb display (so its caption and menu bar are drawn),
# after a 5D6 roll, and with its About box open.
#
#   scripts/screenshots.sh [OUTPUT_FOLDER]     (default: build/screenshots)
#   scripts/screenshots.sh docs                retakes the README's pictures
#
# It has a prefix and display of its own (not the tests'), ended on every
# way out: success, failure or Ctrl+C. Two at once take turns: the second
# waits for the first.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/screenshots}
mkdir -p "$out"

scripts/install-deps.sh
scripts/build.sh windows Pelno drive

bin=build/windows/bin
state=build/windows/wine-shots
wine_sh="scripts/wine.sh $state"
# The turn is held on fd 9, which no Wine process is given (wine.sh's own
# lock is fd 9 too), so no leftover can hold it.
mkdir -p "$state"
exec 9>"$state.lock"
if ! flock -n 9; then
    echo "screenshots.sh: another one is running; waiting for it"
    flock 9
fi
$wine_sh stop   # no Pelno left over from an earlier run
trap '$wine_sh stop' EXIT
trap 'exit 130' INT TERM
eval "$($wine_sh env)"
desktop=Pelno,640x400
wine explorer /desktop=$desktop "$bin/Pelno.exe" 9>&- &
drive() { wine "$bin/drive.exe" "$@" 9>&- | tr -d '\r'; }

# geometry WINDOW...: WxH+X+Y around the windows, with a margin
geometry() {
    for window in "$@"; do drive rect "$window"; done |
        awk -F'[x+]' -v m=8 '
            { l=$3; t=$4; r=$3+$1; b=$4+$2
              if (NR==1 || l<L) L=l; if (NR==1 || t<T) T=t; if (NR==1 || r>R) R=r; if (NR==1 || b>B) B=b }
            END { L-=m; T-=m; if (L<0) L=0; if (T<0) T=0; printf "%dx%d+%d+%d\n", R+m-L, B+m-T, L, T }'
}

line=$(drive roll 5)
sleep 0.5 # for the desktop to finish painting
import -window root -crop "$(geometry main)" +repage "$out/main-dialog.png"
echo "main dialog after 5D6 ($line): $out/main-dialog.png"

drive about
sleep 0.5
import -window root -crop "$(geometry main about)" +repage "$out/about-box.png"
echo "About box: $out/about-box.png"
