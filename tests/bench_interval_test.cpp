// The benchmarks' ratio intervals and verdicts (bench/interval.h).
#include "interval.h"

#include <gtest/gtest.h>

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
}

} // namespace
