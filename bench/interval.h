// Median ratios with a 95% interval, and a verdict against a goal, for the
// benchmarks. The samples are paired: sample i of A and sample i of B were
// measured side by side, in one round of interleaved launches. The ratio is
// the median of the rounds' ratios a[i] / b[i], so what a round's launches
// share (a busy moment of the machine) cancels out; its interval is a
// percentile bootstrap over the rounds.
#ifndef PELNO_BENCH_INTERVAL_H
#define PELNO_BENCH_INTERVAL_H

#include <algorithm>
#include <cstdint>
#include <vector>

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct RatioInterval
{
    double ratio, low, high; // the median of a[i] / b[i], and its 95% interval
};

// a[i] and b[i] are one round's pair; both the same, non-zero length.
inline RatioInterval BootstrapRatio(const std::vector<double> &a, const std::vector<double> &b)
{
    const int resamples = 4000;
    size_t n = a.size();
    std::vector<double> ratios(n), resampled(n), medians;
    for (size_t i = 0; i < n; i++)
        ratios[i] = a[i] / b[i];
    uint64_t state = 0x9E3779B97F4A7C15ull; // fixed: the same data, the same interval
    for (int r = 0; r < resamples; r++)
    {
        for (size_t i = 0; i < n; i++)
        {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            resampled[i] = ratios[(size_t)((state >> 33) % n)];
        }
        medians.push_back(Median(resampled));
    }
    std::sort(medians.begin(), medians.end());
    return {Median(ratios), medians[(size_t)(0.025 * resamples)], medians[(size_t)(0.975 * resamples) - 1]};
}

// "met" when the whole interval is on the goal's side, "missed" when the
// whole interval is beyond it, else "undecided". atMost: the goal is an
// upper bound (a time, a size); otherwise a lower one (a rate).
inline const char *Verdict(const RatioInterval &interval, double goal, bool atMost)
{
    if (atMost)
        return interval.high <= goal ? "met" : interval.low > goal ? "missed" : "undecided";
    return interval.low >= goal ? "met" : interval.high < goal ? "missed" : "undecided";
}

#endif
