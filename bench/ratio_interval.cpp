// Reads pairs "a b" (one round each) and prints the median of a / b, its
// 95% bootstrap interval and the verdict against a goal, for bench.sh's
// run-command pair:
//   ratio_interval GOAL at-most|at-least < PAIRS
// prints "RATIO LOW HIGH VERDICT MEDIAN_A MEDIAN_B MIN_A MAX_A MIN_B MAX_B".
#include "interval.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    double goal = std::atof(argv[1]);
    bool atMost = !std::strcmp(argv[2], "at-most");
    std::vector<double> a, b;
    double x, y;
    while (std::scanf("%lf %lf", &x, &y) == 2)
    {
        a.push_back(x);
        b.push_back(y);
    }
    if (a.empty())
        return 1;
    RatioInterval interval = BootstrapRatio(a, b);
    std::printf("%.3f %.3f %.3f %s %.1f %.1f %.1f %.1f %.1f %.1f\n", interval.ratio, interval.low, interval.high,
                Verdict(interval, goal, atMost), Median(a), Median(b), *std::min_element(a.begin(), a.end()),
                *std::max_element(a.begin(), a.end()), *std::min_element(b.begin(), b.end()),
                *std::max_element(b.begin(), b.end()));
    return 0;
}
