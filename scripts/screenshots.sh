#!/usr/bin/env bash
# Takes the README's pictures from the real program: Pelno in a Wine virtual
# desktop (so its caption and menu bar are drawn), after a 5D6 roll, and
# with its About box open. It runs in a throwaway Wine session of its own
# (scripts/wine-session.sh), ended on every way out: success, failure or
# Ctrl+C (130); several may run at once.
set -euo pipefail
usage="usage: scripts/screenshots.sh [OUTPUT_FOLDER | docs]
Takes pictures of Pelno's main dialog and About box into OUTPUT_FOLDER
(default build/screenshots in the clone); docs retakes the README's own."
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/build.sh"
options "" "$@"
set -- "${arguments[@]}"
[ $# -le 1 ] || misuse "one output folder at most, please"
case ${1-} in
    '') out=$pelno_root/build/screenshots ;;
    docs) out=$pelno_root/docs ;;
    *) out=$(caller_path "$1") ;;
esac
# The output folder is made (0700 where this command makes it) and checked
# before anything is installed or built, and each picture goes in once its
# folder has been looked at again (take-screenshots.sh).
made_private "$out" "write the pictures into $out"
private_tmpdir
cd "$pelno_root"

# (After the run command, which has just asked, the packages' stamp says
# nothing changed: the packages are named once.)
need_packages
build_preset windows Pelno drive
packages_seen
# The session makes its own files for this user alone; the pictures are
# made as this shell makes files.
PELNO_PICTURE_UMASK=$(umask) exec scripts/wine-session.sh build/windows scripts/take-screenshots.sh build/windows/bin "$out"
