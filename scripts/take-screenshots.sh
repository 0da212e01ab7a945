#!/usr/bin/env bash
# The pictures themselves, taken inside a Wine session (scripts/screenshots.sh
# starts one): Pelno in a Wine virtual desktop named Pelno, which drive.exe
# joins, after a 5D6 roll and with its About box open.
set -euo pipefail
usage="usage: scripts/take-screenshots.sh BIN_FOLDER OUTPUT_FOLDER
In a Wine session: takes main-dialog.png and about-box.png of BIN_FOLDER's Pelno.exe."
source "$(dirname "$0")/lib.sh"
options "" "$@"
set -- "${arguments[@]}"
[ $# -eq 2 ] || misuse "a folder of programs and an output folder, please"
bin=$(caller_path "$1") out=$(caller_path "$2")
[ -n "${WINEPREFIX:-}" ] && [ -n "${DISPLAY:-}" ] || die "run me in a Wine session (scripts/wine-session.sh)"
umask "${PELNO_PICTURE_UMASK:-022}"

wine explorer /desktop=Pelno,640x400 "$bin/Pelno.exe" &
drive() { wine "$bin/drive.exe" "$@" | tr -d '\r'; }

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

drive about
sleep 0.5
import -window root -crop "$(geometry main about)" +repage "$out/about-box.png"
# One line names both.
echo "pictures of Pelno: the main dialog after 5D6 ($line) in $out/main-dialog.png, its About box in $out/about-box.png"
