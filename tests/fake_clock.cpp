// Linked instead of dice/clock_*.cpp: ReadClockSeconds gives the set time.
#include "dice.h"
#include "fake_clock.h"

static int64_t g_seconds;

void SetFakeClock(int64_t seconds)
{
    g_seconds = seconds;
}

int64_t ReadClockSeconds(void)
{
    return g_seconds;
}
