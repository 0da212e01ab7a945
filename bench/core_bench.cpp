// The core alone: RollLine for one to five dice, time per call, and heap
// allocations per call counted over 100,000 further calls outside the timed
// loop. Each is run ten times for a tenth of a second; what is reported is
// the median of the ten and their spread: the lowest and the highest, and
// the standard deviation.
#include "alloc_counter.h"
#include "dice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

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
static double Lowest(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

static double Highest(const std::vector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

BENCHMARK(BM_RollLine)
    ->DenseRange(1, DICE_MAX)
    ->MinTime(0.1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", Lowest)
    ->ComputeStatistics("max", Highest);

BENCHMARK_MAIN();
