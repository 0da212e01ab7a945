// The launch benchmark's balanced designs (bench/balance.h).
#include "balance.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>

namespace {

// Checks the design by counting: over all rows, each program must come up equally often at each
// turn, and equally often straight after each other program.
TEST(BenchBalance, EveryProgramTakesEveryTurnAndFollowsEveryOtherEquallyOften)
{
    for (int n = 1; n <= 7; n++)
    {
        SCOPED_TRACE(testing::Message() << n << " programs");
        int rows = OrderRows(n);
        // A key appears only when its pair first occurs, so the sizes of these maps tell how many
        // different pairs were met.
        std::map<std::pair<int, int>, int> atTurn, follows;
        for (int row = 0; row < rows; row++)
        {
            std::set<int> launched;
            for (int turn = 0; turn < n; turn++)
            {
                int program = TurnOrder(n, row, turn);
                // Stops the test at once on a program out of range; later checks assume 0 .. n-1.
                ASSERT_GE(program, 0);
                ASSERT_LT(program, n);
                launched.insert(program);
                atTurn[{program, turn}]++;
                // The first turn has no predecessor. With one program the map stays empty,
                // matching n * (n - 1) = 0.
                if (turn > 0)
                    follows[{TurnOrder(n, row, turn - 1), program}]++;
            }
            EXPECT_EQ(launched.size(), (size_t)n) << "row " << row << " launches each program once";
            // A row past the square's end is the same as its first rows again.
            for (int turn = 0; turn < n; turn++)
                EXPECT_EQ(TurnOrder(n, row + rows, turn), TurnOrder(n, row, turn));
        }
        EXPECT_EQ(atTurn.size(), (size_t)(n * n));
        // The rows make rows * n launches, spread over n * n pairs of program and turn, hence rows
        // / n for each.
        for (const auto &count : atTurn)
            EXPECT_EQ(count.second, rows / n) << "program " << count.first.first << " at turn " << count.first.second;
        EXPECT_EQ(follows.size(), (size_t)(n * (n - 1))) << "every ordered pair of two programs, none twice the same";
        for (const auto &count : follows)
        {
            EXPECT_NE(count.first.first, count.first.second);
            EXPECT_EQ(count.second, rows / n) << count.first.second << " after " << count.first.first;
        }
    }
}

TEST(BenchBalance, EveryKindSitsEverywhereOnceOverAsManyBlocks)
{
    // Copies never exceed kinds here: a row holds one cell per copy and may not repeat a kind.
    const struct { int kinds, copies; } cases[] = {{3, 2}, {3, 3}, {4, 2}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.kinds << " kinds, " << c.copies << " copies");
        std::map<std::pair<int, int>, int> placed; // (place, kind) over the blocks
        for (int block = 0; block < c.kinds; block++)
        {
            std::map<int, int> perKind;
            std::set<std::pair<int, int>> kindInRow, kindInColumn;
            for (int row = 0; row < c.kinds; row++)
                for (int column = 0; column < c.copies; column++)
                {
                    // A block is a grid with one row per kind and one column per copy. Insert
                    // reports false for a pair already present, which exposes a repeat within a
                    // row or column.
                    int kind = KindAt(c.kinds, row, column, block);
                    perKind[kind]++;
                    EXPECT_TRUE(kindInRow.insert({kind, row}).second) << "kind " << kind << " twice in row " << row;
                    EXPECT_TRUE(kindInColumn.insert({kind, column}).second)
                        << "kind " << kind << " twice in column " << column;
                    // Places are numbered along the rows: with 3 copies, row 2 and column 1 make
                    // place 7.
                    placed[{row * c.copies + column, kind}]++;
                }
            EXPECT_EQ(perKind.size(), (size_t)c.kinds);
            for (const auto &count : perKind)
                EXPECT_EQ(count.second, c.copies) << "copies of kind " << count.first << " in block " << block;
        }
        // For 3 kinds and 3 copies that is 9 places times 3 kinds, 27 pairs, exactly as many as
        // the cells visited in 3 blocks.
        EXPECT_EQ(placed.size(), (size_t)(c.kinds * c.copies * c.kinds));
        for (const auto &count : placed)
            EXPECT_EQ(count.second, 1) << "kind " << count.first.second << " at place " << count.first.first;
    }
}

TEST(BenchBalance, EveryPlaceTakesEveryTurnOfACycle)
{
    for (int places : {1, 6, 9})
    {
        std::map<std::pair<int, int>, int> atTurn;
        for (int cycle = 0; cycle < places; cycle++)
        {
            std::set<int> clicked;
            for (int turn = 0; turn < places; turn++)
            {
                int place = PlaceAt(places, cycle, turn);
                clicked.insert(place);
                atTurn[{place, turn}]++;
            }
            EXPECT_EQ(clicked.size(), (size_t)places) << "cycle " << cycle << " clicks every place once";
        }
        // There are places * places clicks in all, so this many different pairs means that each
        // occurred exactly once; the counts need no check of their own.
        EXPECT_EQ(atTurn.size(), (size_t)(places * places)) << places << " places";
    }
}

} // namespace
