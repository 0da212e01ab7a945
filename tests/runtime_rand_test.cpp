// Windows only: the core's generator matches the runtime library's own
// srand and rand value for value.
#include "dice.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

TEST(RuntimeRand, CoreGeneratorMatchesSrandAndRand)
{
    const uint32_t seeds[] = {0u, 1u, 2u, 42u, 1766371200u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    ASSERT_EQ(RAND_MAX, DICE_RAND_MAX);
    for (uint32_t seed : seeds)
    {
        srand(seed);
        SeedRandom(seed);
        for (int i = 0; i < 100000; i++)
        {
            int expected = rand();
            ASSERT_EQ(NextRandom(), expected) << "seed " << seed << ", value " << i;
        }
    }
}

} // namespace
