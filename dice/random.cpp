// The process-wide pseudo-random generator: the same linear congruential
// generator as the Windows runtime's srand and rand, so that a seed gives
// the same sequence of values in every build.
#include "dice.h"

#include <time.h>

static uint32_t g_randomState = 1;

void SeedRandom(uint32_t seed)
{
    g_randomState = seed;
}

int NextRandom(void)
{
    g_randomState = g_randomState * 214013u + 2531011u;
    return (int)((g_randomState >> 16) & DICE_RAND_MAX);
}

void SeedDice(void)
{
    // time_t is 64 bits wide here; the seed is its low 32 bits.
    int64_t now = (int64_t)time(NULL);
    SeedRandom((uint32_t)now);
}
