// Median ratios with a 95% interval, and a verdict against a goal, for the
// benchmarks. The samples are paired: sample i of A and sample i of B were
// measured side by side (in one round of interleaved launches, or one cycle
// of clicks). The ratio is the median of the samples' ratios a[i] / b[i], so
// what a pair shares (a busy moment of the machine) cancels out; its
// interval is a percentile bootstrap.
//
// Samples may come in clusters that share more than the moment: the cycles
// of one block of clicks share the processes they click, and one process
// may run a few per cent faster than another copy of the same program for
// all its life. Then the bootstrap resamples whole clusters, so that the
// interval carries that spread too. Clusters may lie in strata, the parts of
// a balanced design (which program sat where): each stratum is resampled on
// its own, keeping its number of clusters, so that every resample stays as
// balanced as the measurement.
#ifndef PELNO_BENCH_INTERVAL_H
#define PELNO_BENCH_INTERVAL_H

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

inline double Median(std::vector<double> values)
{
    size_t n = values.size(), half = n / 2;
    std::nth_element(values.begin(), values.begin() + half, values.end());
    double upper = values[half];
    if (n % 2)
        return upper;
    return (*std::max_element(values.begin(), values.begin() + half) + upper) / 2;
}

struct RatioInterval
{
    double ratio, low, high; // the median of a[i] / b[i], and its 95% interval
};

// a[i] and b[i] are one pair, in cluster[i] of stratum[i] (every sample of a
// cluster in the same stratum); all the same, non-zero length.
inline RatioInterval BootstrapRatio(const std::vector<double> &a, const std::vector<double> &b,
                                    const std::vector<int> &cluster, const std::vector<int> &stratum)
{
    const int resamples = 4000;
    std::map<int, size_t> clusterOf;
    std::vector<std::vector<double>> clusters;
    std::map<int, std::vector<size_t>> strata;
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size(); i++)
    {
        auto found = clusterOf.emplace(cluster[i], clusters.size());
        if (found.second)
        {
            clusters.emplace_back();
            strata[stratum[i]].push_back(found.first->second);
        }
        clusters[found.first->second].push_back(a[i] / b[i]);
        ratios.push_back(a[i] / b[i]);
    }
    uint64_t state = 0x9E3779B97F4A7C15ull; // fixed: the same data, the same interval
    std::vector<double> resampled, medians;
    for (int r = 0; r < resamples; r++)
    {
        resampled.clear();
        for (const auto &members : strata)
        {
            size_t n = members.second.size();
            for (size_t i = 0; i < n; i++)
            {
                state = state * 6364136223846793005ull + 1442695040888963407ull;
                const std::vector<double> &drawn = clusters[members.second[(size_t)((state >> 33) % n)]];
                resampled.insert(resampled.end(), drawn.begin(), drawn.end());
            }
        }
        medians.push_back(Median(resampled));
    }
    std::sort(medians.begin(), medians.end());
    return {Median(ratios), medians[(size_t)(0.025 * resamples)], medians[(size_t)(0.975 * resamples) - 1]};
}

// Every pair on its own: independent rounds of one kind.
inline RatioInterval BootstrapRatio(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<int> cluster(a.size()), stratum(a.size(), 0);
    for (size_t i = 0; i < a.size(); i++)
        cluster[i] = (int)i;
    return BootstrapRatio(a, b, cluster, stratum);
}

// The larger distance from the ratio to an end of its interval, as a
// fraction of the ratio: 0.015 for "within 1.5% either way".
inline double HalfWidth(const RatioInterval &interval)
{
    return std::max(interval.high - interval.ratio, interval.ratio - interval.low) / interval.ratio;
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
