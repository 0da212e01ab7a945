// The platform's clock: the calendar time in whole seconds.
#include "dice.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(Clock, ReadsTheCalendarTimeInWholeSeconds)
{
    using namespace std::chrono;
    int64_t before = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    int64_t now = ReadClockSeconds();
    int64_t after = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

} // namespace
