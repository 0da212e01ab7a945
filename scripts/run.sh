#!/usr/bin/env bash
# Builds Pelno.exe and opens it under Wine on the user's display, in the run
# command's own Wine prefix (scripts/wine-here.sh), and returns Pelno's exit
# code when its window closes; several may run side by side, each returning
# for its own Pelno, and Ctrl+C ends only this one's (130). Without a
# reachable display it says so, runs Pelno in a throwaway session on a
# virtual display instead, saves screenshots of it and says where.
set -euo pipefail
usage="usage: scripts/run.sh [--state FOLDER]
Builds Pelno and opens it on your display under Wine, in a prefix of its own
kept in FOLDER (default build/windows/wine-here); without a display it saves
screenshots of the dialog and its About box instead (into FOLDER/screenshots
when given, else build/screenshots)."
source "$(dirname "$0")/lib.sh"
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

# The packages are asked for only when dpkg's database, its architectures
# or the list of packages may have changed since they were all found there:
# dpkg replaces its status file on every change, so a new inode, size or
# time stamp shows one. A stamp that cannot be read is one to make again,
# once the build has found build/ to be this user's.
deps_seen() {
    stat -c '%n %d %i %s %y' /var/lib/dpkg/status /var/lib/dpkg/arch scripts/install-deps.sh 2>/dev/null
}
# (Seen before the query: a change made meanwhile shows at the next run.)
stamp=build/install-deps.stamp
seen=
if [ ! -f "$stamp" ] || [ ! -r "$stamp" ] || [ "$(deps_seen)" != "$(<"$stamp")" ]; then
    seen=$(deps_seen) || seen=
    scripts/install-deps.sh
fi
scripts/build.sh windows Pelno
if [ -n "$seen" ]; then
    rm -f -- "$stamp"
    printf '%s\n' "$seen" >"$stamp"
fi
exe=build/windows/bin/Pelno.exe
echo "built $exe"

if [ -n "${DISPLAY:-}" ]; then
    if xdpyinfo >/dev/null 2>&1; then
        echo "starting Pelno on $DISPLAY"
        exec scripts/wine-here.sh ${state:+--state "$state"} build/windows "$exe"
    fi
    echo "cannot reach the display DISPLAY=$DISPLAY: running Pelno on a virtual display instead"
else
    echo "no display here (DISPLAY is not set): running Pelno on a virtual display instead"
fi
shots=${state:+$state/screenshots}
shots=${shots:-$pelno_root/build/screenshots}
scripts/screenshots.sh "$shots"
echo "screenshot of the dialog: $shots/main-dialog.png"
