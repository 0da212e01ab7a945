// Rolling never touches the heap: every allocation is counted.
#include "alloc_counter.h"
#include "dice.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Allocations, CounterSeesAnAllocation)
{
    long long before = AllocationCount();
    void *(*volatile allocate)(size_t) = std::malloc; // not optimised away
    std::free(allocate(16));
    EXPECT_EQ(AllocationCount(), before + 1) << "the wrap is in place";
}

TEST(Allocations, NoneWhileRolling)
{
    SeedDice();
    long long before = AllocationCount();
    volatile wchar_t sink; // keeps every roll from being optimised away
    for (int i = 0; i < 10000; i++)
    {
        DiceLine line = RollLine(1 + i % DICE_MAX);
        sink = line.text[0];
        sink = (wchar_t)RollDie();
    }
    (void)sink;
    long long during = AllocationCount() - before;
    EXPECT_EQ(during, 0) << "heap allocations in 20,000 rolls";
}

} // namespace
