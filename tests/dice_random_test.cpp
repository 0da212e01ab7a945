// The real generator: deterministic for a seed, seeded from the clock (a
// fake one here, set by each test).
#include "chi_square.h"
#include "dice.h"
#include "fake_clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::wstring> RollSequence(uint32_t seed)
{
    SeedRandom(seed);
    std::vector<std::wstring> lines;
    for (int round = 0; round < 20; round++)
        lines.push_back(RollLine(1 + round % DICE_MAX).text);
    return lines;
}

TEST(Generator, KnownSequenceForSeed1)
{
    // The runtime's rand after srand(1) begins 41, 18467, 6334, 26500, 19169.
    SeedRandom(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected)
        EXPECT_EQ(NextRandom(), value);
}

TEST(Generator, ValuesStayWithin0To32767)
{
    const uint32_t seeds[] = {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (uint32_t seed : seeds)
    {
        SeedRandom(seed);
        int lowest = DICE_RAND_MAX, highest = 0;
        for (int i = 0; i < 200000; i++)
        {
            int r = NextRandom();
            lowest = r < lowest ? r : lowest;
            highest = r > highest ? r : highest;
        }
        EXPECT_EQ(lowest, 0) << "seed " << seed;
        EXPECT_EQ(highest, DICE_RAND_MAX) << "seed " << seed;
    }
}

TEST(Generator, SameSeedGivesSameLines)
{
    EXPECT_EQ(RollSequence(12345u), RollSequence(12345u));
    EXPECT_EQ(RollSequence(0xFFFFFFFFu), RollSequence(0xFFFFFFFFu));
    EXPECT_NE(RollSequence(12345u), RollSequence(12346u));
}

// The first values after SeedDice at the fake clock's reading.
std::vector<int> FirstValuesAt(int64_t seconds)
{
    SetFakeClock(seconds);
    SeedDice();
    std::vector<int> values;
    for (int i = 0; i < 8; i++)
        values.push_back(NextRandom());
    return values;
}

TEST(SeedDice, SeedsWithTheLow32BitsOfA64BitClock)
{
    const int64_t now = 1766361600;          // 2025-12-22
    const int64_t after2038 = 0x80000000LL;  // 2038-01-19 03:14:08, past a signed 32-bit clock
    const int64_t after2106 = 0x100000000LL; // 2106-02-07, past an unsigned one

    // Every second starts its own sequence, after 2038 and after 2106 too.
    const int64_t readings[] = {now, now + 1, after2038 - 1, after2038, after2038 + 1,
                                after2106 - 1, after2106 + 1, after2106 + 2};
    for (int64_t a : readings)
        for (int64_t b : readings)
            if (a < b)
                EXPECT_NE(FirstValuesAt(a), FirstValuesAt(b)) << a << " and " << b;

    // Readings that differ only above bit 31 seed the same sequence.
    EXPECT_EQ(FirstValuesAt(after2106 + 5), FirstValuesAt(5));
    EXPECT_EQ(FirstValuesAt(now + (7LL << 32)), FirstValuesAt(now));
    EXPECT_EQ(FirstValuesAt(-1), FirstValuesAt(0xFFFFFFFFLL));

    // The same second, the same sequence.
    EXPECT_EQ(FirstValuesAt(now), FirstValuesAt(now));
}

void ReportChiSquare(const char *what, const ChiSquare &result)
{
    std::printf("  %-32s chi2 = %10.2f  df = %2d  p = %.4g\n", what, result.statistic, result.degrees, result.p);
}

TEST(SeedDice, FirstRollsOfRunsStartedSecondsApartAreUnrelated)
{
    // A day of runs, one started each second, each rolling 1D6 once.
    const int64_t start = 1766361600;
    const int seconds = 86400;
    const double failBelow = 1e-6;
    std::vector<int> sequence;
    std::vector<long long> faces(7, 0), repeats(2, 0);
    for (int t = 0; t < seconds; t++)
    {
        SetFakeClock(start + t);
        SeedDice();
        int face = RollDie();
        faces[face]++;
        if (t > 0)
            repeats[face == sequence.back() ? 0 : 1]++;
        sequence.push_back(face);
    }

    std::vector<double> fairFace(7, 1 / 6.0);
    fairFace[0] = 0;
    ChiSquare faceFit = ChiSquareTest(faces, fairFace);
    ChiSquare pairFit = SerialTest(sequence);
    // Whether neighbours repeat: these events are pairwise independent for
    // ideal dice, so the plain test holds.
    ChiSquare repeatFit = ChiSquareTest(repeats, {1 / 6.0, 5 / 6.0});
    ReportChiSquare("first face", faceFit);
    ReportChiSquare("(face at t, face at t+1), serial", pairFit);
    ReportChiSquare("face at t+1 equals face at t", repeatFit);
    std::printf("  repeats: %lld of %d (1/6 would be %d)\n", repeats[0], seconds - 1, (seconds - 1) / 6);
    EXPECT_GT(faceFit.p, failBelow);
    EXPECT_GT(pairFit.p, failBelow);
    EXPECT_GT(repeatFit.p, failBelow);
}

} // namespace
