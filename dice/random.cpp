// The process-wide pseudo-random generator: the same linear congruential
// generator as the Windows runtime's srand and rand, so that a seed gives
// the same sequence of values in every build.
#include "dice.h"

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

// The generator's first values follow its seed closely: seeds one apart
// give first values about 3.3 apart, so seeding with the clock alone would
// roll the same first face for half an hour. MurmurHash3's 32-bit
// finalizer, a bijection, spreads neighbouring seeds over the whole range,
// so that one clock reading still gives one sequence. The generator never
// reads bit 31 of its state, so two mixed seeds that differ only there give
// the same sequence: every sequence belongs to two clock readings, as a
// rule far apart (1766361600 and 1750311860, say).
static uint32_t MixSeed(uint32_t seed)
{
    seed ^= seed >> 16;
    seed *= 0x85EBCA6Bu;
    seed ^= seed >> 13;
    seed *= 0xC2B2AE35u;
    seed ^= seed >> 16;
    return seed;
}

void SeedDice(void)
{
    SeedRandom(MixSeed((uint32_t)ReadClockSeconds()));
}
