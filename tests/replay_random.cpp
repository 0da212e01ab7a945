// Linked instead of dice/random.cpp: NextRandom replays the queued values.
#include "dice.h"
#include "replay_random.h"

#include <gtest/gtest.h>

// The queue shared by the functions below: ReplayRandom refills it from the start, keeping at most
// 64 values, and NextRandom takes them in order.
static int g_values[64];
static int g_count;
static int g_next;

void ReplayRandom(const int *values, int count)
{
    g_count = 0;
    g_next = 0;
    for (int i = 0; i < count && i < 64; i++)
        g_values[g_count++] = values[i];
}

int ReplayedCount(void)
{
    return g_next;
}

int ValueForFace(int face)
{
    // Adding 5 rounds the division up: face 2 gives 32773 / 6 = 5462.
    return ((face - 1) * 32768 + 5) / 6;
}

void SeedRandom(uint32_t) {}

int NextRandom(void)
{
    if (g_next >= g_count)
    {
        ADD_FAILURE() << "the roll drew more values than were queued";
        return 0;
    }
    return g_values[g_next++];
}
