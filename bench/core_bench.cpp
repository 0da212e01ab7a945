// The core alone: RollLine for one to five dice, time per call, and heap
// allocations per call counted over 100,000 further calls outside the timed
// loop.
#include "alloc_counter.h"
#include "dice.h"

#include <benchmark/benchmark.h>


static void BM_RollLine(benchmark::State &state)
{
    const int count = (int)state.range(0);
    SeedRandom(1);
    for (auto _ : state)
    {
        DiceLine line = RollLine(count);
        benchmark::DoNotOptimize(line);
    }

    const int counted = 100000;
    long long before = AllocationCount();
    for (int i = 0; i < counted; i++)
    {
        DiceLine line = RollLine(count);
        benchmark::DoNotOptimize(line);
    }
    state.counters["allocs_per_roll"] = benchmark::Counter((double)(AllocationCount() - before) / counted);
}
BENCHMARK(BM_RollLine)->DenseRange(1, DICE_MAX);

BENCHMARK_MAIN();
