// The real generator: deterministic for a seed, seeded from the clock.
#include "dice.h"

#include <gtest/gtest.h>

#include <string>
#include <time.h>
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

TEST(SeedDice, SeedsWithTheClockInWholeSeconds)
{
    // SeedDice must start the sequence that the current second's seed starts.
    time_t before = time(NULL);
    SeedDice();
    int first[8];
    for (int &value : first)
        value = NextRandom();
    time_t after = time(NULL);

    bool matched = false;
    for (time_t t = before; t <= after && !matched; t++)
    {
        SeedRandom((uint32_t)(int64_t)t);
        matched = true;
        for (int value : first)
            matched = matched && NextRandom() == value;
    }
    EXPECT_TRUE(matched);
}

} // namespace
