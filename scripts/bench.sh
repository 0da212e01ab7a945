#!/usr/bin/env bash
# Builds and runs the benchmarks and prints their tables: Pelno.exe against
# the reference programs under Wine (start-up, roll round trip, working
# set, size), the run command against Wine's own start of Pelno on a desktop
# with a window manager, and the core's RollLine natively.
# Every ratio comes with a 95% interval and a verdict against its goal.
# The Windows programs run in throwaway Wine sessions (scripts/wine-session.sh).
# The run command is also timed from its dialog's close to its return.
set -euo pipefail
usage="usage: scripts/bench.sh [STARTUP_ROUNDS [CLICK_BLOCKS [RUN_PAIRS]]]
Builds and runs the benchmarks (default 320 start-up rounds, 36 blocks of
100 click cycles, 10 run-command pairs) and prints their tables."
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/build.sh"
options "" "$@"
set -- "${arguments[@]}"
[ $# -le 3 ] || misuse "three numbers at most, please"
for n in "$@"; do [[ $n =~ ^[1-9][0-9]*$ ]] || misuse "'$n' is not a whole number of rounds"; done
cd "$pelno_root"
startup_rounds=${1:-320} click_blocks=${2:-36} run_pairs=${3:-10}

# Nothing is read or written in build/ before the build command has found
# it to be this user's; the sessions need a safe TMPDIR.
# (In this shell, so that a refusal names this command.)
usable_name
build_folder
private_tmpdir
scripts/install-deps.sh >&2

echo "bench: building" >&2
# Each step's output goes to its log, shown when the step fails.
log=build/bench-build.log
step() { # WHAT COMMAND...
    local what=$1
    shift
    interruptible "$@" >"$log" 2>&1 || { cat -- "$log" >&2; die "$what failed"; }
}
step "configuring the native benchmarks" cmake --preset native -B build/bench-native -DPELNO_BENCHMARKS=ON
step "building the native benchmarks" cmake --build build/bench-native --target core_bench ratio_interval -j "$(nproc)"
step "configuring the Windows benchmarks" cmake --preset windows -B build/bench-windows -DPELNO_BENCHMARKS=ON
step "building the Windows benchmarks" cmake --build build/bench-windows --target launch_bench -j "$(nproc)"

in_session() { scripts/wine-session.sh build/bench-windows "$@"; }

echo "bench: running" >&2
# The core's table: per call, the median of its repetitions and their
# spread (lowest-highest, standard deviation), from Google Benchmark's
# aggregates.
core_table() { # csv
    awk -F, '
        NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
        { name = $col["name"]; gsub(/"/, "", name)
          stat = name; sub(/.*_/, "", stat); sub(/^BM_RollLine\//, "", name); sub(/\/.*/, "", name)
          if (!(name in seen)) { seen[name] = 1; order[++n] = name }
          value[name, stat] = $col["cpu_time"]
          if (stat == "median") allocs[name] = $col["\"allocs_per_roll\""] }
        END { for (i = 1; i <= n; i++) { d = order[i]
              printf "| RollLine, %s dice | %.1f ns | %.1f-%.1f ns | %.2f ns | %s |\n", d, value[d, "median"],
                     value[d, "min"], value[d, "max"], value[d, "stddev"], allocs[d] } }' <<<"$1"
}
core=$(build/bench-native/bin/core_bench --benchmark_format=csv 2>/dev/null)
# Pelno against the references: start-up workers for half the cores and
# round trip workers for a fifth, side by side, each in a session of its
# own. Each does a whole number of balanced sets (4 order rows, 3 placings),
# so the counts are rounded up; their lines stay in build/bench-launch.
samples=build/bench-launch
rm -rf "$samples"
mkdir -p "$samples"
startup_workers=$(( $(nproc) / 2 > 1 ? $(nproc) / 2 : 1 ))
click_workers=$(( $(nproc) / 5 > 1 ? $(nproc) / 5 : 1 ))
# shellcheck disable=SC2017 # rounds up to a multiple: the division is meant to drop the remainder first
rounds_each=$(( (startup_rounds + 4 * startup_workers - 1) / (4 * startup_workers) * 4 ))
# shellcheck disable=SC2017 # rounds up to a multiple: the division is meant to drop the remainder first
blocks_each=$(( (click_blocks + 3 * click_workers - 1) / (3 * click_workers) * 3 ))
# (The sessions' base prefix is made first, by this command alone: else
# every session but one would wait for it, each saying so.)
scripts/wine-base.sh build/bench-windows >/dev/null
workers=()
for ((i = 0; i < startup_workers; i++)); do
    background scripts/wine-session.sh build/bench-windows wine build/bench-windows/bin/launch_bench.exe \
        startup "$rounds_each" "$i" >"$samples/startup.$i"
    workers+=($!)
done
for ((i = 0; i < click_workers; i++)); do
    background scripts/wine-session.sh build/bench-windows wine build/bench-windows/bin/launch_bench.exe \
        clicks "$blocks_each" 100 $((i * blocks_each)) >"$samples/clicks.$i"
    workers+=($!)
done
failed=0
for worker in "${workers[@]}"; do wait_for_job "$worker" || failed=1; done
[ "$failed" = 0 ] || die "a launch_bench worker failed; its lines are in $samples"
cat "$samples"/startup.* "$samples"/clicks.* | tr -d '\r' >"$samples/lines"
launch=$(in_session bash -c 'wine "$1" report <"$2"' report build/bench-windows/bin/launch_bench.exe "$samples/lines" | tr -d '\r')
# The run command's own build, on a desktop with a window manager.
scripts/build.sh windows Pelno
# Each pair: "START END LEFT" of the run command, then of Wine's own start
# (bench/run_command_bench.sh says what each is).
run_pairs_ms=$(scripts/wine-session.sh --wm build/windows bench/run_command_bench.sh "$run_pairs" build/bench-run-command.log)
run_goal=1.05 end_goal=100
columns() { cut -d' ' -f"$1" <<<"$run_pairs_ms"; } # FIELDS
read -r ratio low high verdict run_median wine_median run_min run_max wine_min wine_max \
    < <(build/bench-native/bin/ratio_interval "$run_goal" at-most < <(columns 1,4))
# (Of the close to the return only the medians and ranges are read: a goal
# in milliseconds has no ratio.)
read -r _ _ _ _ run_end wine_end run_end_min run_end_max wine_end_min wine_end_max \
    < <(build/bench-native/bin/ratio_interval 1 at-most < <(columns 2,5))
end_verdict=met
[ "${run_end_max%.*}" -le "$end_goal" ] || end_verdict=missed
range() { sort -n | sed -n '1h;${H;x;s/\n/-/;p}'; } # the lowest and highest of numbers, one a line
run_left=$(columns 3 | range) wine_left=$(columns 6 | range)

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')
echo "Machine: $cpu, $(nproc) cores; $(wine --version); $(date -u +%F)"
echo
echo "$launch"
echo
echo "Run command: $run_pairs pairs, interleaved, on Xvfb with openbox; from the command to the dialog"
echo "that the window manager lists, and from the close sent through it to the command's return."
echo "Median (min-max)."
echo
echo "| measure | scripts/run.sh | wine Pelno.exe |"
echo "|---|---|---|"
echo "| command to dialog listed | $run_median ($run_min-$run_max) ms | $wine_median ($wine_min-$wine_max) ms |"
echo "| close to return | $run_end ($run_end_min-$run_end_max) ms | $wine_end ($wine_end_min-$wine_end_max) ms |"
echo "| the prefix's Wine processes left at its return (lowest-highest) | $run_left | $wine_left |"
echo
echo "| ratio | median ratio | 95% interval | goal | verdict |"
echo "|---|---|---|---|---|"
echo "| warm start, scripts/run.sh / wine Pelno.exe | $ratio | $low-$high | at most $run_goal | $verdict |"
echo
echo "Close to return, scripts/run.sh: at most $end_goal ms in every pair; the highest, $run_end_max ms: $end_verdict."
echo
echo "Core, natively: 10 repetitions of a tenth of a second each; CPU time per call."
echo
echo "| core | median per call | lowest-highest | standard deviation | heap allocations per call |"
echo "|---|---|---|---|---|"
core_table "$core"
