// The benchmarks' ratio intervals and verdicts (bench/interval.h).
#include "interval.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(BenchInterval, VerdictAgainstAnUpperAndALowerGoal)
{
    const struct { RatioInterval interval; double goal; bool atMost; const char *verdict; } cases[] = {
        {{0.98, 0.95, 1.00}, 1.03, true, "met"},
        {{1.03, 1.01, 1.03}, 1.03, true, "met"},       // the goal itself is within it
        {{1.07, 1.05, 1.10}, 1.03, true, "missed"},
        {{1.02, 0.99, 1.05}, 1.03, true, "undecided"},
        {{1.00, 0.95, 1.05}, 0.90, false, "met"},
        {{0.85, 0.80, 0.89}, 0.90, false, "missed"},
        {{0.91, 0.88, 0.93}, 0.90, false, "undecided"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(Verdict(c.interval, c.goal, c.atMost), c.verdict)
            << c.interval.low << "-" << c.interval.high << " against " << c.goal;
}

TEST(BenchInterval, HalfWidthIsTheFartherEndAsAFraction)
{
    const struct { RatioInterval interval; double halfWidth; } cases[] = {
        {{1.00, 0.98, 1.03}, 0.03},
        {{2.00, 1.90, 2.02}, 0.05},
        {{0.50, 0.50, 0.50}, 0.00},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(HalfWidth(c.interval), c.halfWidth, 1e-12) << c.interval.low << "-" << c.interval.high;
}

TEST(BenchInterval, ResamplesRoundsWhole)
{
    // Every round's a is twice its b, though the rounds differ a lot: the
    // paired ratio is exactly 2, whatever is resampled; a and b taken apart
    // would not be.
    std::vector<double> a, b;
    for (int i = 0; i < 40; i++)
    {
        b.push_back(80 + (i * 37) % 50);
        a.push_back(2 * b.back());
    }
    RatioInterval interval = BootstrapRatio(a, b);
    EXPECT_DOUBLE_EQ(interval.ratio, 2.0);
    EXPECT_DOUBLE_EQ(interval.low, 2.0);
    EXPECT_DOUBLE_EQ(interval.high, 2.0);
}

TEST(BenchInterval, SpreadWidensTheIntervalAroundTheRatio)
{
    std::vector<double> a, b;
    for (int i = 0; i < 40; i++)
    {
        a.push_back(100 + (i * 37) % 50);
        b.push_back(100 + (i * 53) % 50);
    }
    RatioInterval interval = BootstrapRatio(a, b);
    EXPECT_LT(interval.low, interval.ratio);
    EXPECT_GT(interval.high, interval.ratio);
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size(); i++)
        ratios.push_back(a[i] / b[i]);
    EXPECT_DOUBLE_EQ(interval.ratio, Median(ratios));
    EXPECT_EQ(Median({3, 1, 2}), 2);
    EXPECT_EQ(Median({4, 1, 3, 2}), 2.5);
    EXPECT_EQ(Median({5, 9, 1, 7, 3, 8}), 6);
}

// The quantile p of a distribution centred on 1 with half-width w: uniform,
// or triangular (the density rising to the middle and falling again).
double Quantile(bool triangular, double w, double p)
{
    if (!triangular)
        return 1 - w + 2 * w * p;
    return p < 0.5 ? 1 - w + w * std::sqrt(2 * p) : 1 + w - w * std::sqrt(2 * (1 - p));
}

// n pairs whose ratios are the distribution's n evenly spaced quantiles, in
// a scrambled order, each b a different time.
void KnownRatios(bool triangular, double w, int n, std::vector<double> *a, std::vector<double> *b)
{
    for (int i = 0; i < n; i++)
    {
        int k = (int)((i * 7919L) % n); // 7919 is prime, so k runs over 0..n-1
        b->push_back(80 + (i * 37) % 50);
        a->push_back(b->back() * Quantile(triangular, w, (k + 0.5) / n));
    }
}

TEST(BenchInterval, IntervalOfAKnownDistributionsMedian)
{
    // The median of n draws from a distribution with density f at its median
    // m is near normal, with standard error 1 / (2 f sqrt(n)): f is 1 / (2w)
    // for the uniform, 1 / w for the triangular. The 95% interval is m plus
    // or minus 1.96 of those; the bootstrap's comes within its own
    // resampling error (under 10% at these sizes, whatever its seed), close
    // enough to tell it from a 90% or a 99% interval (0.84 and 1.31 times).
    const struct { bool triangular; double w; int n; } cases[] = {
        {false, 0.10, 400},
        {false, 0.05, 1600},
        {true, 0.20, 900},
    };
    for (const auto &c : cases)
    {
        std::vector<double> a, b;
        KnownRatios(c.triangular, c.w, c.n, &a, &b);
        double density = c.triangular ? 1 / c.w : 1 / (2 * c.w);
        double predicted = 1.96 / (2 * density * std::sqrt((double)c.n));
        RatioInterval interval = BootstrapRatio(a, b);
        SCOPED_TRACE(testing::Message() << (c.triangular ? "triangular" : "uniform") << " w " << c.w << " n " << c.n);
        EXPECT_NEAR(interval.ratio, 1.0, 1e-9);
        EXPECT_GT(1 - interval.low, 0.87 * predicted);
        EXPECT_LT(1 - interval.low, 1.2 * predicted);
        EXPECT_GT(interval.high - 1, 0.87 * predicted);
        EXPECT_LT(interval.high - 1, 1.2 * predicted);
    }
}

TEST(BenchInterval, ClustersCarryWhatTheirSamplesShare)
{
    // 40 blocks of 25 cycles; each block's ratios sit at its own level
    // (evenly spread over 1 +- 0.05), with little spread inside it. The
    // median is then known only as well as the median of 40 levels from
    // that uniform: 1.96 * 0.05 / sqrt(40) either way. Taking the 1,000
    // cycles as independent would claim five times that precision.
    const int blocks = 40, cycles = 25;
    const double w = 0.05;
    std::vector<double> a, b;
    std::vector<int> cluster, stratum, own;
    for (int block = 0; block < blocks; block++)
    {
        double level = Quantile(false, w, ((block * 17) % blocks + 0.5) / blocks);
        for (int cycle = 0; cycle < cycles; cycle++)
        {
            b.push_back(100 + (cycle * 37 + block) % 50);
            a.push_back(b.back() * (level + 0.0002 * (cycle - cycles / 2)));
            cluster.push_back(block);
            stratum.push_back(0);
            own.push_back((int)own.size());
        }
    }
    double predicted = 1.96 * w / std::sqrt((double)blocks);
    RatioInterval clustered = BootstrapRatio(a, b, cluster, stratum);
    EXPECT_NEAR(clustered.ratio, 1.0, 0.002);
    EXPECT_GT(clustered.high - clustered.low, 2 * 0.8 * predicted);
    EXPECT_LT(clustered.high - clustered.low, 2 * 1.2 * predicted);
    RatioInterval apart = BootstrapRatio(a, b, own, stratum);
    EXPECT_LT(apart.high - apart.low, (clustered.high - clustered.low) / 3);
}

TEST(BenchInterval, StrataKeepTheDesignsBalance)
{
    // Three placings, each measured in 4 blocks of 10 cycles, at ratios 0.9,
    // 1.0 and 1.1 (where the programs sat, not what they are). Resampled
    // within each placing, every resample holds a third of each and its
    // median is 1.0; resampled across them, a resample may hold more of one
    // placing than another (a design that was never run), and its median
    // moves to 0.9 or 1.1.
    std::vector<double> a, b;
    std::vector<int> cluster, placing, one;
    for (int block = 0; block < 12; block++)
        for (int cycle = 0; cycle < 10; cycle++)
        {
            b.push_back(100 + cycle);
            a.push_back(b.back() * (0.9 + 0.1 * (block % 3)));
            cluster.push_back(block);
            placing.push_back(block % 3);
            one.push_back(0);
        }
    RatioInterval balanced = BootstrapRatio(a, b, cluster, placing);
    EXPECT_DOUBLE_EQ(balanced.ratio, 1.0);
    EXPECT_DOUBLE_EQ(balanced.low, 1.0);
    EXPECT_DOUBLE_EQ(balanced.high, 1.0);
    RatioInterval unbalanced = BootstrapRatio(a, b, cluster, one);
    EXPECT_DOUBLE_EQ(unbalanced.low, 0.9);
    EXPECT_DOUBLE_EQ(unbalanced.high, 1.1);
}

} // namespace
