#!/usr/bin/env bash
# shellcheck source-path=SCRIPTDIR
# Builds Pelno.exe and opens it under Wine on the user's display, in the run
# command's own Wine prefix (the steps of scripts/wine-here.sh), and returns
# Pelno's exit code when its window closes; several may run side by side,
# each returning for its own Pelno, and Ctrl+C ends only this one's (130).
# Without a reachable display it says so, runs Pelno in a throwaway session
# on a virtual display instead, saves screenshots of it and says where.
#
# A warm start is this one shell until Wine: the build's check and the
# prefix's steps are functions (scripts/lib/build.sh, scripts/lib/wine.sh),
# and it starts a program only where one is needed (the lock, Ninja, X).
set -euo pipefail
usage="usage: scripts/run.sh [--state FOLDER]
Builds Pelno and opens it on your display under Wine, in a prefix of its own
kept in FOLDER (default build/windows/wine-here); without a display it saves
screenshots of the dialog and its About box instead (into FOLDER/screenshots
when given, else build/screenshots)."
# (The folder of this script, without starting dirname.)
scripts=${0%/*}
[[ $0 == */* ]] || scripts=.
# shellcheck source=lib/common.sh
source "$scripts/lib/common.sh"
# shellcheck source=lib/build.sh
source "$scripts/lib/build.sh"
# shellcheck source=lib/wine.sh
source "$scripts/lib/wine.sh"
options "--state=" "$@"
[ ${#arguments[@]} -eq 0 ] || misuse "unknown argument ${arguments[0]}"
[ -z "$state" ] || state=$(caller_path "$state")
# The state folder is made (0700 where this command makes it) and checked
# now, before anything is installed or built: whoever could change it meanwhile
# could steer what is later written there.
[ -z "$state" ] || made_private "$state" "keep Pelno's state in $state"
# (Wine keeps its server's socket in TMPDIR: seen before anything is built.)
private_tmpdir
cd "$pelno_root"

# The display is asked meanwhile, in the background (its X queries take as
# long as the build's check); its answer is read once Pelno is built.
display_fd=
[ -z "${DISPLAY:-}" ] || exec {display_fd}< <(display_answer)
need_packages
build_preset windows Pelno
packages_seen
exe=build/windows/bin/Pelno.exe
[ -z "$build_worked" ] || echo "built $exe"

if [ -n "$display_fd" ]; then
    read -r -u "$display_fd" display_is || display_is=none
    exec {display_fd}<&-
    # (A build that did work may have taken long: the display is asked anew.)
    [ -z "$build_worked" ] || display_is=$(display_answer)
    if [ "$display_is" != none ]; then
        echo "starting Pelno on $DISPLAY"
        run_here "${state:-$pelno_root/build/windows/wine-here}" "$pelno_root/build/windows" "$exe"
        exit
    fi
    echo "cannot reach the display DISPLAY=$DISPLAY: running Pelno on a virtual display instead"
else
    echo "no display here (DISPLAY is not set): running Pelno on a virtual display instead"
fi
shots=${state:+$state/screenshots}
exec scripts/screenshots.sh "${shots:-$pelno_root/build/screenshots}"
