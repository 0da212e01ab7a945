#!/usr/bin/env bash
# Builds and runs the benchmarks and prints one table: Pelno.exe against the
# reference program under Wine (start-up, roll round trip, working set,
# size), and the core's RollLine natively and under Wine.
#
#   scripts/bench.sh [LAUNCHES]     (default 15 launches of each program)
set -euo pipefail
cd "$(dirname "$0")/.."
launches=${1:-15}

scripts/install-deps.sh >&2

# Google Benchmark for the Windows build: the sources of Debian's package,
# fetched with a private apt state under build/ (the system's is untouched).
deps=$PWD/build/deps
source_dir=$(ls -d "$deps"/benchmark-*/ 2>/dev/null | head -n 1 || true)
if [ -z "$source_dir" ]; then
    echo "bench: fetching the Google Benchmark sources (Debian source package)" >&2
    mkdir -p "$deps/apt/lists/partial"
    echo 'deb-src http://deb.debian.org/debian bookworm main' >"$deps/apt/sources.list"
    apt_private=(-o Dir::Etc::SourceList="$deps/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
                 -o Dir::State::Lists="$deps/apt/lists" -o Dir::Cache="$deps/apt/cache")
    apt-get "${apt_private[@]}" update -qq >&2
    (cd "$deps" && apt-get "${apt_private[@]}" source --download-only benchmark >/dev/null 2>&1)
    tar -xzf "$deps"/benchmark_*.orig.tar.gz -C "$deps"
    source_dir=$(ls -d "$deps"/benchmark-*/ | head -n 1)
fi

echo "bench: building" >&2
cmake --preset native -B build/bench-native -DPELNO_BENCHMARKS=ON >/dev/null
cmake --build build/bench-native --target core_bench -j "$(nproc)" >/dev/null
# Google Benchmark's feature checks warn that they cannot run when cross
# compiling; the log keeps them out of the table.
cmake --preset windows -B build/bench-windows -DPELNO_BENCHMARKS=ON \
      -DPELNO_BENCHMARK_SOURCE="${source_dir%/}" >build/bench-windows.log 2>&1 \
    || { cat build/bench-windows.log >&2; exit 1; }
cmake --build build/bench-windows --target core_bench launch_bench -j "$(nproc)" >/dev/null

wine_sh="scripts/wine.sh build/bench-windows/wine"
trap '$wine_sh stop' EXIT
$wine_sh start

echo "bench: running" >&2
core_table() { # where, csv
    awk -F, -v where="$1" '
        NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
        { name = $col["name"]; gsub(/"/, "", name); sub(/BM_RollLine\//, "", name)
          printf "| RollLine, %s dice, %s | %.1f ns | %s |\n", name, where, $col["cpu_time"], $col["\"allocs_per_roll\""] }' <<<"$2"
}
native=$(build/bench-native/bin/core_bench --benchmark_format=csv 2>/dev/null)
windows=$($wine_sh run build/bench-windows/bin/core_bench.exe --benchmark_format=csv 2>/dev/null | tr -d '\r')
launch=$($wine_sh run build/bench-windows/bin/launch_bench.exe "$launches" | tr -d '\r')

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')
echo "Machine: $cpu, $(nproc) cores; $(wine --version); $(date -u +%F)"
echo
echo "$launch"
echo
echo "| core | per call | heap allocations per call |"
echo "|---|---|---|"
core_table native "$native"
core_table "under Wine" "$windows"
