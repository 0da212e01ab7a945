// The clock on the native build: time(), 64 bits wide on these systems.
#include "dice.h"

#include <time.h>

static_assert(sizeof(time_t) == 8, "the clock must be 64 bits wide");

int64_t ReadClockSeconds(void)
{
    return (int64_t)time(NULL);
}
