#!/usr/bin/env bash
# Runs a Windows program on the caller's own display, in the run command's
# persistent Wine prefix, and returns the program's exit code.
#
# One run, from start to end:
#   1. The prefix: FOLDER/managed where a window manager runs on the display
#      (its windows framed, listed and closed through it), else
#      FOLDER/unmanaged (which spares Wine's 2-second wait each time a
#      managed window hides). Each is a copy of the build's base prefix,
#      made the first time it is needed (scripts/wine-base.sh), then kept,
#      so that later starts are warm.
#   2. The run holds the prefix's lock (lib.sh: prefix_lock), shared, while
#      its program runs: several runs may share the prefix, each waiting for
#      its own program.
#   3. When the program has ended, the run that can then take the lock
#      alone is the last one out: it waits for the prefix's own Wine
#      processes (wineserver, services), so that nothing is left once every
#      run has ended. A run that starts meanwhile waits for that.
# Ctrl+C (130), SIGTERM (143) or SIGHUP (129) ends the run at once, whatever
# it is doing: the prefix being made is thrown away, the program is ended,
# and so are the prefix's Wine processes, unless another run's program
# still uses them.
set -euo pipefail
usage="usage: scripts/wine-here.sh [--state FOLDER] BUILD_FOLDER PROGRAM [ARGUMENT...]
Runs PROGRAM on \$DISPLAY under Wine in a prefix kept in FOLDER (default
BUILD_FOLDER/wine-here), made the first time from BUILD_FOLDER's base prefix."
source "$(dirname "$0")/lib.sh"
options "--state=" "$@"
set -- "${arguments[@]}"
[ $# -ge 2 ] || misuse "a build folder and a program, please"
build=$(caller_path "$1")
shift
state=$(caller_path "${state:-$build/wine-here}")
[ -n "${DISPLAY:-}" ] || die "no display (DISPLAY is not set)"

# The state folder: made (0700) or checked, before anything is kept in it.
# Wine keeps its server's folder in a TMPDIR of its own inside it, 0700: in
# /tmp, another user could take that folder's name once a clean-up of /tmp
# had removed it, and no later run could start.
made_private "$state" "keep the Wine prefix in $state"
[ -d "$state/tmp" ] || mkdir -m 0700 -- "$state/tmp" 2>/dev/null || true
export TMPDIR=$state/tmp
private_tmpdir
if [ -L "$TMPDIR" ] || [ ! -O "$TMPDIR" ]; then die "$TMPDIR is not a folder of $(id -un)'s; remove it"; fi
lock=
prefix=$state/unmanaged managed=
if window_manager_runs; then prefix=$state/managed managed=--managed; fi
wine_env "$prefix"
prefix_lock lock "$prefix"
if ! wine_prefix_current "$prefix"; then
    echo "$me: making the Wine prefix $prefix (once)" >&2
    interruptible "$pelno_root/scripts/wine-base.sh" --copy "$prefix" $managed "$build"
fi

with_lock --shared "$lock" "the last run in $prefix to end its Wine processes"
last_one_out() {
    with_lock --try "$lock" "" || return 0
    [ -z "$pelno_signal" ] || wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
}
on_exit last_one_out
interruptible wine "$@"
