// The dice are fair: faces and sums of a million lines per button, from
// fixed seeds, against the exact distributions of ideal dice.
#include "chi_square.h"
#include "dice.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Each roll goes through its printed text: RollLine composes a line, ParseFaces reads the faces
// back from it, and a DiceTally gathers them until ChiSquareTest turns the counts into a p-value.
// That value must lie above this bound. The seeds are fixed, so a failure is repeatable and does
// not go away on a second run. A separate test feeds in made-up counts to show that the check can
// fail.
const double kFailBelow = 1e-6;

std::vector<int> ParseFaces(const wchar_t *line)
{
    std::vector<int> faces;
    // Stops at the equals sign so that the digits of the sum are not taken for faces: 6+6=12 would
    // otherwise add a 1 and a 2.
    for (const wchar_t *c = line; *c && *c != L'='; c++)
        if (*c >= L'1' && *c <= L'6')
            faces.push_back(*c - L'0');
    return faces;
}

void Report(const char *what, int count, const ChiSquare &result)
{
    std::printf("  %dD6 %-5s chi2 = %8.2f  df = %2d  p = %.4f\n", count, what, result.statistic, result.degrees, result.p);
}

TEST(Fairness, ChiSquareDetectsABiasedDie)
{
    // The check itself: a die that shows 6 one time in five must fail.
    std::vector<long long> faces = {0, 160000, 160000, 160000, 160000, 160000, 200000};
    std::vector<double> fair = {0, 1 / 6.0, 1 / 6.0, 1 / 6.0, 1 / 6.0, 1 / 6.0, 1 / 6.0};
    EXPECT_LT(ChiSquareTest(faces, fair).p, kFailBelow);
    std::vector<long long> even = {0, 166700, 166600, 166650, 166700, 166680, 166670};
    EXPECT_GT(ChiSquareTest(even, fair).p, 0.01);
}

class FairnessByButton : public ::testing::TestWithParam<int> {};

TEST_P(FairnessByButton, FacesAndSumsFollowTheExactDistribution)
{
    const int count = GetParam();
    const int rolls = 1000000;
    SeedRandom(20261222u + count);
    DiceTally tally(count);
    for (int i = 0; i < rolls; i++)
    {
        DiceLine line = RollLine(count);
        std::vector<int> faces = ParseFaces(line.text);
        ASSERT_EQ((int)faces.size(), count);
        tally.Add(faces);
    }
    std::vector<double> fair(7, 1 / 6.0);
    // Index 0 is no face; its expected count of zero is pooled into face 1, which leaves six
    // categories and 5 degrees of freedom.
    fair[0] = 0;
    ChiSquare faces = ChiSquareTest(tally.faces, fair);
    Report("faces", count, faces);
    EXPECT_GT(faces.p, kFailBelow);
    if (count >= 2)
    {
        ChiSquare sums = ChiSquareTest(tally.sums, SumDistribution(count));
        Report("sums", count, sums);
        EXPECT_GT(sums.p, kFailBelow);
    }
}

INSTANTIATE_TEST_SUITE_P(Buttons, FairnessByButton, ::testing::Range(1, DICE_MAX + 1));

} // namespace
