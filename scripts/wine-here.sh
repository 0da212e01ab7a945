#!/usr/bin/env bash
# Runs a Windows program on the caller's own display, in the run command's
# persistent Wine prefix, and returns the program's exit code. (scripts/run.sh
# takes the same steps, scripts/lib/wine.sh's run_here, in its own shell.)
#
# One run, from start to end:
#   1. The prefix: FOLDER/managed where a window manager runs on the display
#      (its windows framed, listed and closed through it), else
#      FOLDER/unmanaged (which spares Wine's 2-second wait each time a
#      managed window hides). Each is a copy of the build's base prefix,
#      made the first time it is needed (scripts/wine-base.sh), then kept,
#      so that later starts are warm; the first run says when it is ready.
#   2. The run holds the prefix's lock (lib/wine.sh: prefix_lock), shared,
#      while its program runs: several runs may share the prefix, each
#      waiting for its own program.
#   3. When the program has ended, the run that can then take the lock
#      alone is the last one out: it ends the prefix's Wine processes at
#      once (its server, which saves the registry, and Wine's services), so
#      that nothing is left once every run has ended. A run that starts
#      meanwhile waits for that.
# Ctrl+C (130), SIGTERM (143) or SIGHUP (129) ends the run at once, whatever
# it is doing: the prefix being made is thrown away, the program is ended,
# and so are the prefix's Wine processes, unless another run's program
# still uses them.
set -euo pipefail
usage="usage: scripts/wine-here.sh [--state FOLDER] BUILD_FOLDER PROGRAM [ARGUMENT...]
Runs PROGRAM on \$DISPLAY under Wine in a prefix kept in FOLDER (default
BUILD_FOLDER/wine-here), made the first time from BUILD_FOLDER's base prefix."
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/wine.sh"
options "--state=" "$@"
set -- "${arguments[@]}"
[ $# -ge 2 ] || misuse "a build folder and a program, please"
build=$(caller_path "$1")
shift
need_safe_folder "$build" "take a Wine prefix from $build" "name a build folder of your own (scripts/build.sh windows makes build/windows)"
state=$(caller_path "${state:-$build/wine-here}")
[ -n "${DISPLAY:-}" ] || die "no display (DISPLAY is not set)"
# (A display that cannot be reached has no window manager; Wine says the rest.)
display_is=$(display_answer)
run_here "$state" "$build" "$@"
