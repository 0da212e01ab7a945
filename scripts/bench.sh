#!/usr/bin/env bash
# Builds and runs the benchmarks and prints their tables: Pelno.exe against
# the reference programs under Wine (start-up, roll round trip, working
# set, size), the run command against Wine's own start of Pelno on a desktop
# with a window manager, and the core's RollLine natively and under Wine.
# Every ratio comes with a 95% interval and a verdict against its goal.
# The Windows programs run in throwaway Wine sessions (scripts/wine-session.sh).
set -euo pipefail
usage="usage: scripts/bench.sh [STARTUP_ROUNDS [CLICK_BLOCKS [RUN_PAIRS]]]
Builds and runs the benchmarks (default 320 start-up rounds, 36 blocks of
100 click cycles, 10 run-command pairs) and prints their tables."
source "$(dirname "$0")/lib.sh"
options "" "$@"
set -- "${arguments[@]}"
[ $# -le 3 ] || misuse "three numbers at most, please"
for n in "$@"; do [[ $n =~ ^[1-9][0-9]*$ ]] || misuse "'$n' is not a whole number of rounds"; done
cd "$pelno_root"
startup_rounds=${1:-320} click_blocks=${2:-36} run_pairs=${3:-10}

# Nothing is read or written in build/ before the build command has found
# it to be this user's; the sessions need a safe TMPDIR.
scripts/build.sh --writable
private_tmpdir
scripts/install-deps.sh >&2

# Google Benchmark for the Windows build: the sources of Debian's package,
# fetched with a private apt state in a temporary folder (the system's is
# untouched; as root apt makes its download folder its own user's, which
# has no place in build/) from the package sources that apt is configured
# with here, each entry taken again as a source entry (deb-src), and
# unpacked into build/deps.
deps=$PWD/build/deps
private_sources() {
    local list parts f
    eval "$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)"
    mkdir -p "$apt_state/sources.list.d" "$apt_state/lists/partial"
    # One-line entries: "deb [options] URI suite components" as deb-src.
    for f in "$list" "$parts"*.list; do
        [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f"
    done >"$apt_state/sources.list"
    # deb822 stanzas: the same stanza with "Types: deb-src".
    for f in "$parts"*.sources; do
        [ -f "$f" ] && sed 's/^Types:.*$/Types: deb-src/' "$f" >"$apt_state/sources.list.d/$(basename "$f")"
    done
    return 0
}
fetch_benchmark_sources() {
    temp_folder apt_state pelno-apt
    chmod 0755 "$apt_state"
    private_sources
    local apt_private=(-o Dir::Etc::SourceList="$apt_state/sources.list"
                       -o Dir::Etc::SourceParts="$apt_state/sources.list.d"
                       -o Dir::State::Lists="$apt_state/lists" -o Dir::Cache="$apt_state/cache")
    apt-get "${apt_private[@]}" update -qq >&2 || return 1
    mkdir "$apt_state/download"
    (cd "$apt_state/download" && apt-get "${apt_private[@]}" source --download-only benchmark >/dev/null 2>&1) || return 1
    tar -xzf "$apt_state"/download/benchmark_*.orig.tar.gz -C "$deps"
}
source_dir=$(ls -d "$deps"/benchmark-*/ 2>/dev/null | head -n 1 || true)
skipped=
if [ -z "$source_dir" ]; then
    echo "bench: fetching the Google Benchmark sources (Debian source package)" >&2
    mkdir -p "$deps"
    if fetch_benchmark_sources; then
        source_dir=$(ls -d "$deps"/benchmark-*/ | head -n 1)
    else
        skipped="the Google Benchmark sources could not be fetched from the configured apt sources"
    fi
fi

echo "bench: building" >&2
# Each step's output goes to its log, shown when the step fails. (Google
# Benchmark's feature checks warn that they cannot run when cross
# compiling; the log keeps them out of the table.)
log=build/bench-build.log
step() { # WHAT COMMAND...
    local what=$1
    shift
    interruptible "$@" >"$log" 2>&1 || { cat -- "$log" >&2; die "$what failed"; }
}
step "configuring the native benchmarks" cmake --preset native -B build/bench-native -DPELNO_BENCHMARKS=ON
step "building the native benchmarks" cmake --build build/bench-native --target core_bench ratio_interval -j "$(nproc)"
step "configuring the Windows benchmarks" cmake --preset windows -B build/bench-windows -DPELNO_BENCHMARKS=ON \
    -DPELNO_BENCHMARK_SOURCE="${source_dir%/}"
step "building the Windows benchmarks" cmake --build build/bench-windows --target launch_bench ${source_dir:+core_bench} -j "$(nproc)"

in_session() { scripts/wine-session.sh build/bench-windows "$@"; }

echo "bench: running" >&2
core_table() { # where, csv
    awk -F, -v where="$1" '
        NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
        { name = $col["name"]; gsub(/"/, "", name); sub(/BM_RollLine\//, "", name)
          printf "| RollLine, %s dice, %s | %.1f ns | %s |\n", name, where, $col["cpu_time"], $col["\"allocs_per_roll\""] }' <<<"$2"
}
native=$(build/bench-native/bin/core_bench --benchmark_format=csv 2>/dev/null)
windows=
[ -n "$source_dir" ] && windows=$(in_session wine build/bench-windows/bin/core_bench.exe --benchmark_format=csv 2>/dev/null | tr -d '\r')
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
run_pairs_ms=$(scripts/wine-session.sh --wm build/windows bench/run_command_bench.sh "$run_pairs" build/bench-run-command.log)
run_goal=1.10
read -r ratio low high verdict run_median wine_median run_min run_max wine_min wine_max \
    < <(build/bench-native/bin/ratio_interval "$run_goal" at-most <<<"$run_pairs_ms")

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')
echo "Machine: $cpu, $(nproc) cores; $(wine --version); $(date -u +%F)"
echo
echo "$launch"
echo
echo "Run command: $run_pairs pairs, interleaved, on Xvfb with openbox; from the command to the dialog"
echo "that the window manager lists. Median (min-max)."
echo
echo "| measure | scripts/run.sh | wine Pelno.exe |"
echo "|---|---|---|"
echo "| command to dialog listed | $run_median ($run_min-$run_max) ms | $wine_median ($wine_min-$wine_max) ms |"
echo
echo "| ratio | median ratio | 95% interval | goal | verdict |"
echo "|---|---|---|---|---|"
echo "| warm start, scripts/run.sh / wine Pelno.exe | $ratio | $low-$high | at most $run_goal | $verdict |"
echo
echo "| core | per call | heap allocations per call |"
echo "|---|---|---|"
core_table native "$native"
if [ -n "$skipped" ]; then
    echo
    echo "The core benchmark under Wine was skipped: $skipped."
else
    core_table "under Wine" "$windows"
fi
