// The platform's clock: the calendar time in whole seconds.
#include "dice.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

int64_t SystemClockSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// The reading lies between the system clock's readings before and after
// it, give or take one second: ReadClockSeconds may read a coarser clock
// than the system clock does (time() reads the kernel's coarse clock, which
// lags the fine one by up to a tick of some milliseconds), so just after a
// second begins it may still read the second before; and the other way
// round where the system clock is the coarser one. A clock off by an hour,
// by the local time zone, counting milliseconds or wrapped at 32 bits reads
// far outside.
TEST(Clock, ReadsTheCalendarTimeInWholeSeconds)
{
    int64_t before = SystemClockSeconds();
    int64_t now = ReadClockSeconds();
    int64_t after = SystemClockSeconds();
    EXPECT_TRUE(before - 1 <= now && now <= after + 1)
        << "ReadClockSeconds read " << now << ", the system clock " << before << " before it and " << after
        << " after it";
}

} // namespace
