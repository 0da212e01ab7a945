// Chi-square goodness of fit against exact dice distributions, for the
// fairness tests. Independent of the code under test: the distributions
// are those of ideal six-sided dice.
#ifndef PELNO_CHI_SQUARE_H
#define PELNO_CHI_SQUARE_H

#include <cmath>
#include <vector>

// P(sum = s) for count fair dice, indexed by s (0 .. 6 * count).
inline std::vector<double> SumDistribution(int count)
{
    std::vector<double> p(1, 1.0);
    for (int die = 0; die < count; die++)
    {
        std::vector<double> next(p.size() + 6, 0.0);
        for (size_t s = 0; s < p.size(); s++)
            for (int face = 1; face <= 6; face++)
                next[s + face] += p[s] / 6.0;
        p = next;
    }
    return p;
}

// Upper tail Q(a, x) of the regularised incomplete gamma function.
inline double UpperGamma(double a, double x)
{
    if (x <= 0)
        return 1.0;
    double logPrefix = a * std::log(x) - x - std::lgamma(a);
    if (x < a + 1)
    {
        double term = 1.0 / a, sum = term;
        for (int n = 1; n < 1000 && std::fabs(term) > std::fabs(sum) * 1e-15; n++)
        {
            term *= x / (a + n);
            sum += term;
        }
        return 1.0 - sum * std::exp(logPrefix);
    }
    // Continued fraction (modified Lentz).
    double b = x + 1 - a, c = 1e300, d = 1 / b, h = d;
    for (int i = 1; i < 1000; i++)
    {
        double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < 1e-300) d = 1e-300;
        c = b + an / c;
        if (std::fabs(c) < 1e-300) c = 1e-300;
        d = 1 / d;
        double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < 1e-15)
            break;
    }
    return std::exp(logPrefix) * h;
}

struct ChiSquare
{
    double statistic;
    int degrees;
    double p;
};

// Observed counts against probabilities (same indices). Categories whose
// expected count is below 5 are pooled with their neighbours first.
inline ChiSquare ChiSquareTest(const std::vector<long long> &observed, const std::vector<double> &probability)
{
    long long total = 0;
    for (long long o : observed)
        total += o;
    std::vector<double> expected, seen;
    double e = 0, o = 0;
    for (size_t i = 0; i < probability.size(); i++)
    {
        e += probability[i] * total;
        o += i < observed.size() ? observed[i] : 0;
        if (e >= 5)
        {
            expected.push_back(e);
            seen.push_back(o);
            e = o = 0;
        }
    }
    if (e > 0 || o > 0)
    {
        if (expected.empty())
        {
            expected.push_back(0);
            seen.push_back(0);
        }
        expected.back() += e;
        seen.back() += o;
    }
    ChiSquare result = {0, (int)expected.size() - 1, 1};
    for (size_t i = 0; i < expected.size(); i++)
        result.statistic += (seen[i] - expected[i]) * (seen[i] - expected[i]) / expected[i];
    result.p = UpperGamma(result.degrees / 2.0, result.statistic / 2.0);
    return result;
}

// Good's serial test of a sequence of faces (1..6): psi2 of the overlapping
// pairs (f[t], f[t+1]), the last paired with the first, less psi2 of the
// faces. Overlapping pairs are not independent, so their plain chi-square
// is over-dispersed against 35 degrees of freedom; this difference follows
// chi-square with 30 for a sequence of ideal dice.
inline ChiSquare SerialTest(const std::vector<int> &faces)
{
    size_t n = faces.size();
    std::vector<long long> singles(6, 0), pairs(36, 0);
    for (size_t t = 0; t < n; t++)
    {
        singles[faces[t] - 1]++;
        pairs[(faces[t] - 1) * 6 + (faces[(t + 1) % n] - 1)]++;
    }
    double psi1 = 0, psi2 = 0, e1 = n / 6.0, e2 = n / 36.0;
    for (long long c : singles)
        psi1 += (c - e1) * (c - e1) / e1;
    for (long long c : pairs)
        psi2 += (c - e2) * (c - e2) / e2;
    ChiSquare result = {psi2 - psi1, 30, 1};
    result.p = UpperGamma(result.degrees / 2.0, result.statistic / 2.0);
    return result;
}

// Tallies of many lines of count dice: faces 1..6 and sums.
struct DiceTally
{
    int count;
    std::vector<long long> faces = std::vector<long long>(7, 0);
    std::vector<long long> sums;
    explicit DiceTally(int n) : count(n), sums(6 * n + 1, 0) {}
    void Add(const std::vector<int> &roll)
    {
        int sum = 0;
        for (int face : roll)
        {
            faces[face]++;
            sum += face;
        }
        sums[sum]++;
    }
};

#endif
