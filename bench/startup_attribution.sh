#!/usr/bin/env bash
# Where Pelno's start-up goes beyond the flashing floor's: the floor, the
# floor with each part of Pelno's required work alone (bench/reference_parts.rc),
# the floor doing all of it (reference_required.exe) and Pelno, launched in
# balanced rounds by start-up workers side by side (two thirds of the cores),
# each in a Wine session of its own; then each one's start-up against the
# floor's, with its 95% interval. Further programs put beside launch_bench.exe
# (a variant of Pelno built elsewhere, say) may be named to be launched too.
#
#   bench/startup_attribution.sh [ROUNDS [PROGRAM...]]   (after scripts/bench.sh has built)
set -euo pipefail
usage="usage: bench/startup_attribution.sh [ROUNDS [PROGRAM...]]
Launches the flashing floor, its variants with one part of Pelno's work each,
reference_required.exe, Pelno.exe and any PROGRAM beside launch_bench.exe, in
ROUNDS balanced rounds (default 300), and prints each one's start-up ratio to
the floor's."
source "$(dirname "$0")/../scripts/lib/common.sh"
options "" "$@"
set -- "${arguments[@]}"
rounds=${1:-300}
[[ $rounds =~ ^[1-9][0-9]*$ ]] || misuse "'$rounds' is not a whole number of rounds"
[ $# -eq 0 ] || shift
cd "$pelno_root"
bin=build/bench-windows/bin
[ -f "$bin/launch_bench.exe" ] || die "nothing built in build/bench-windows: run scripts/bench.sh first"
cmake --build build/bench-windows --target reference_parts >/dev/null

programs=(reference_flash.exe)
for part in resources icons menu controls picture styles dialog; do programs+=("flash_with_$part.exe"); done
programs+=(reference_required.exe Pelno.exe)
for program in "$@"; do
    [ -f "$bin/$program" ] || die "no $program beside launch_bench.exe in $bin"
    programs+=("$program")
done

# Every worker does whole balanced sets: n rows of the order for an even
# number of programs, 2n for an odd one.
n=${#programs[@]}
rows=$(( n % 2 ? 2 * n : n ))
workers=$(( $(nproc) * 2 / 3 > 1 ? $(nproc) * 2 / 3 : 1 ))
# shellcheck disable=SC2017 # rounds up to a multiple: the division is meant to drop the remainder first
rounds_each=$(( (rounds + rows * workers - 1) / (rows * workers) * rows ))
samples=build/bench-attribution
rm -rf "$samples"
mkdir -p "$samples"
pids=()
for ((i = 0; i < workers; i++)); do
    background scripts/wine-session.sh build/bench-windows wine "$bin/launch_bench.exe" \
        startup "$rounds_each" "$i" "${programs[@]}" >"$samples/startup.$i"
    pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait_for_job "$pid" || failed=1; done
[ "$failed" = 0 ] || die "a launch_bench worker failed; its lines are in $samples"
cat "$samples"/startup.* | tr -d '\r' >"$samples/lines"
scripts/wine-session.sh build/bench-windows bash -c 'wine "$1" attribution <"$2"' attribution \
    "$bin/launch_bench.exe" "$samples/lines" | tr -d '\r'
