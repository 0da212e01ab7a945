#!/usr/bin/env bash
# The pictures themselves, taken inside a Wine session (scripts/screenshots.sh
# starts one): Pelno in a Wine virtual desktop named Pelno, which drive.exe
# joins, after a 5D6 roll and with its About box open.
set -euo pipefail
usage="usage: scripts/take-screenshots.sh BIN_FOLDER OUTPUT_FOLDER
In a Wine session: takes main-dialog.png and about-box.png of BIN_FOLDER's Pelno.exe."
source "$(dirname "$0")/lib/common.sh"
options "" "$@"
set -- "${arguments[@]}"
[ $# -eq 2 ] || misuse "a folder of programs and an output folder, please"
bin=$(caller_path "$1") out=$(caller_path "$2")
[ -n "${WINEPREFIX:-}" ] && [ -n "${DISPLAY:-}" ] || die "run me in a Wine session (scripts/wine-session.sh)"
# (As the caller makes files, but never writable by group or others.)
umask "${PELNO_PICTURE_UMASK:-022}" && umask g-w,o-w

# (Its output, and Pelno's, is Wine's own: ended with the session, they
# would only say that the display went away.)
wine explorer /desktop=Pelno,640x400 "$bin/Pelno.exe" </dev/null >/dev/null 2>&1 &
drive() { wine "$bin/drive.exe" "$@" | tr -d '\r'; }

# geometry WINDOW...: WxH+X+Y around the windows, with a margin
geometry() {
    for window in "$@"; do drive rect "$window"; done |
        awk -F'[x+]' -v m=8 '
            { l=$3; t=$4; r=$3+$1; b=$4+$2
              if (NR==1 || l<L) L=l; if (NR==1 || t<T) T=t; if (NR==1 || r>R) R=r; if (NR==1 || b>B) B=b }
            END { L-=m; T-=m; if (L<0) L=0; if (T<0) T=0; printf "%dx%d+%d+%d\n", R+m-L, B+m-T, L, T }'
}

# picture NAME WINDOW...: OUT/NAME.png of the screen around the windows. It
# is written only into an output folder of this user's that no one else can
# change, looked at now, as a new file of its own there, then renamed into
# place: a link standing in its place is replaced, never written through.
picture() {
    local name=$1 new
    shift
    need_safe_folder "$out" "write the pictures into $out"
    [ -O "$out" ] || die "will not write the pictures into $out: it is not a folder of $(id -un)'s"
    new=$(mktemp --suffix=.png -- "$out/.$name.XXXXXX") || die "cannot write in $out"
    if ! import -window root -crop "$(geometry "$@")" +repage "$new" \
        || ! chmod "$(printf '%o' $((0666 & ~8#$(umask))))" -- "$new" \
        || ! mv -f -T -- "$new" "$out/$name.png"; then
        rm -f -- "$new"
        die "cannot take $out/$name.png"
    fi
}

line=$(drive roll 5)
sleep 0.5 # for the desktop to finish painting
picture main-dialog main

drive about
sleep 0.5
picture about-box main about
# One line names both.
echo "pictures of Pelno: the main dialog after 5D6 ($line) in $out/main-dialog.png, its About box in $out/about-box.png"
