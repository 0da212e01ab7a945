// The real program's dice are fair: 5,000 clicks per button, faces and
// sums against the exact distributions of ideal dice; and runs started in
// different seconds do not all open with the same roll.
#include "chi_square.h"
#include "pelno_app.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class Fairness : public ::testing::TestWithParam<int>
{
protected:
    void TearDown() override { StopPelno(run); }
    PelnoRun run;
};

TEST_P(Fairness, FacesAndSumsOfClicks)
{
    const int count = GetParam();
    ASSERT_TRUE(StartPelno(run));
    DiceTally tally(count);
    for (int click = 0; click < 5000; click++)
    {
        std::wstring line = Roll(run, count);
        std::vector<int> faces;
        ASSERT_EQ(CheckLine(line, count, &faces), L"");
        tally.Add(faces);
    }
    std::vector<double> fair(7, 1 / 6.0);
    fair[0] = 0;
    ChiSquare faces = ChiSquareTest(tally.faces, fair);
    std::printf("  %dD6 faces chi2 = %7.2f  df = %2d  p = %.4f\n", count, faces.statistic, faces.degrees, faces.p);
    EXPECT_GT(faces.p, 1e-6);
    if (count >= 2)
    {
        ChiSquare sums = ChiSquareTest(tally.sums, SumDistribution(count));
        std::printf("  %dD6 sums  chi2 = %7.2f  df = %2d  p = %.4f\n", count, sums.statistic, sums.degrees, sums.p);
        EXPECT_GT(sums.p, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, Fairness, ::testing::Range(1, 6));

// Whole seconds of the system clock.
ULONGLONG ClockSecond()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return (((ULONGLONG)now.dwHighDateTime << 32) | now.dwLowDateTime) / 10000000;
}

TEST(FirstRoll, DiffersBetweenRunsStartedInDifferentSeconds)
{
    // Ten runs, each started in a second after the one the last run's dice
    // were seeded in, each rolling 1D6 once. Ten equal faces from fair
    // dice: one chance in ten million.
    std::wstring faces;
    ULONGLONG lastSecond = 0;
    for (int launch = 0; launch < 10; launch++)
    {
        while (ClockSecond() <= lastSecond)
            Sleep(20);
        PelnoRun run;
        ASSERT_TRUE(StartPelno(run));
        lastSecond = ClockSecond(); // the dice were seeded before the dialog came up
        std::wstring line = Roll(run, 1);
        StopPelno(run);
        ASSERT_EQ(CheckLine(line, 1), L"");
        faces += line;
    }
    std::printf("  first 1D6 of ten runs: %ls\n", faces.c_str());
    EXPECT_NE(faces, std::wstring(10, faces[0]));
}

} // namespace
