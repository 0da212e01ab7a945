// The die and the result line, driven by a replaying generator.
#include "dice.h"
#include "replay_random.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks how RollLine and RollDie turn generator values into text and faces, with the values
// queued in advance. RollFaces works backwards from the faces wanted: ValueForFace gives a raw
// value for each, ReplayRandom queues them, and RollLine must draw exactly one per die. The other
// tests queue raw values directly, to reach the ends of the range and the edges between faces.
// Each call of ReplayRandom replaces the queue, so it comes right before the roll it feeds.
std::wstring RollFaces(const std::vector<int> &faces)
{
    std::vector<int> values;
    for (int face : faces)
        values.push_back(ValueForFace(face));
    ReplayRandom(values.data(), (int)values.size());
    DiceLine line = RollLine((int)faces.size());
    EXPECT_EQ(ReplayedCount(), (int)faces.size()) << "one value drawn per die";
    return line.text;
}

struct LineCase
{
    std::vector<int> faces;
    const wchar_t *line;
};

class RollLineCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(RollLineCases, ComposesFacesAndSum)
{
    const LineCase &c = GetParam();
    EXPECT_EQ(RollFaces(c.faces), std::wstring(c.line));
}

INSTANTIATE_TEST_SUITE_P(Lines, RollLineCases, ::testing::Values(
    LineCase{{4}, L"4"},
    LineCase{{1}, L"1"},
    LineCase{{6}, L"6"},
    LineCase{{3, 5}, L"3+5=8"},
    LineCase{{1, 1}, L"1+1=2"},
    LineCase{{6, 6}, L"6+6=12"},
    LineCase{{6, 6, 1}, L"6+6+1=13"},
    LineCase{{1, 2, 3}, L"1+2+3=6"},
    LineCase{{6, 5, 4, 3}, L"6+5+4+3=18"},
    LineCase{{1, 1, 1, 1}, L"1+1+1+1=4"},
    LineCase{{2, 4, 6, 1, 3}, L"2+4+6+1+3=16"},
    LineCase{{1, 1, 1, 1, 1}, L"1+1+1+1+1=5"},
    LineCase{{6, 6, 6, 6, 6}, L"6+6+6+6+6=30"}));

TEST(RollLine, FiveSixesIsTheLongestLineAndFitsItsBuffer)
{
    // The top of the generator's range: 6 * 32767 / 32768 truncates to 5, which is face 6.
    ReplayRandom({32767, 32767, 32767, 32767, 32767});
    DiceLine line = RollLine(5);
    EXPECT_EQ(std::wstring(line.text), L"6+6+6+6+6=30");
    EXPECT_EQ(std::wstring(line.text).size(), 12u);
    EXPECT_EQ(line.text[12], L'\0');
}

TEST(RollLine, OneDigitSumLeavesTheOtherSumSlotsTerminated)
{
    ReplayRandom({0, 0, 0, 0, 0});
    DiceLine line = RollLine(5);
    EXPECT_EQ(std::wstring(line.text), L"1+1+1+1+1=5");
    // Five faces and four plus signs fill slots 0 to 8 and the equals sign slot 9, so the sum
    // starts at 10.
    EXPECT_EQ(line.text[10], L'5');
    EXPECT_EQ(line.text[11], L'\0');
    EXPECT_EQ(line.text[12], L'\0');
}

TEST(RollLine, FacesAppearInTheOrderDrawn)
{
    // Raw generator values, one per face bucket: 1, 2, 3, 4, 5.
    ReplayRandom({0, 5462, 10923, 16384, 21846});
    EXPECT_EQ(std::wstring(RollLine(5).text), L"1+2+3+4+5=15");
    ReplayRandom({21846, 16384, 10923, 5462, 0});
    EXPECT_EQ(std::wstring(RollLine(5).text), L"5+4+3+2+1=15");
}

TEST(RollDie, BucketEdges)
{
    // Each face takes the values r with 6r/32768 = face-1; check both edges.
    const int firstOfFace[7] = {0, 0, 5462, 10923, 16384, 21846, 27307};
    for (int face = 1; face <= 6; face++)
    {
        ReplayRandom({firstOfFace[face]});
        EXPECT_EQ(RollDie(), face) << "first value " << firstOfFace[face];
        // A bucket ends one below the next face's first value; face 6 has no next one and ends at
        // the generator's maximum.
        int last = face == 6 ? 32767 : firstOfFace[face + 1] - 1;
        ReplayRandom({last});
        EXPECT_EQ(RollDie(), face) << "last value " << last;
    }
}

TEST(RollDie, EveryGeneratorValueGivesAFaceFrom1To6)
{
    int count[8] = {};
    for (int r = 0; r <= DICE_RAND_MAX; r++)
    {
        ReplayRandom({r});
        int face = RollDie();
        // These two must end the test on failure, because the face then indexes count.
        ASSERT_GE(face, 1) << "r = " << r;
        ASSERT_LE(face, 6) << "r = " << r;
        count[face]++;
    }
    // 32768 values over six faces: 5462 or 5461 each, in this pattern.
    const int expected[8] = {0, 5462, 5461, 5461, 5462, 5461, 5461, 0};
    for (int face = 1; face <= 6; face++)
        EXPECT_EQ(count[face], expected[face]) << "face " << face;
}

} // namespace
