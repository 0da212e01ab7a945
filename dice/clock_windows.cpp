// The clock on Windows: the runtime's 64-bit time, which runs past 2038
// (its plain time() is 32 bits wide in this runtime).
#include "dice.h"

#include <time.h>

static_assert(sizeof(__time64_t) == 8, "the clock must be 64 bits wide");

int64_t ReadClockSeconds(void)
{
    return (int64_t)_time64(NULL);
}
