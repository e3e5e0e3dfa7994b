/*
 * Holds the arithmetic and thresholds of a four-fold table as functions without shared state.
 * Callers compute the margins once and pass them on to the expected counts, the chi-square and
 * Kappa. Products and sums that may overflow go through finite before they are divided.
 */
#include "stats/fourfold_rules.hpp"

#include <algorithm>
#include <cmath>

#include "stats/checked.hpp"

namespace tallymere {

std::optional<std::size_t> firstNegativeCell(const FourFoldCells& t) {
    const long double cells[] = {t.a, t.b, t.c, t.d};
    for (std::size_t i = 0; i < 4; ++i)
        if (cells[i] < 0) return i;
    return std::nullopt;
}

FourFoldMargins fourFoldMargins(const FourFoldCells& t) {
    FourFoldMargins m;
    m.r1 = t.a + t.b;
    m.r2 = t.c + t.d;
    m.c1 = t.a + t.c;
    m.c2 = t.b + t.d;
    // With non-negative cells no other margin exceeds n, so this one check covers them all.
    m.n = finite(m.r1 + m.r2);
    return m;
}

std::array<long double, 4> expectedCounts(const FourFoldMargins& m) {
    return {divide(finite(m.c1 * m.r1), m.n), divide(finite(m.c2 * m.r1), m.n), divide(finite(m.c1 * m.r2), m.n),
            divide(finite(m.c2 * m.r2), m.n)};
}

long double smallestExpected(const FourFoldMargins& m) {
    return divide(finite(std::min(m.r1, m.r2) * std::min(m.c1, m.c2)), m.n);
}

bool smallSample(long double n) { return n < 40; }

bool expectedBelowOne(long double minT) { return minT < 1; }

FourFoldBranch fourFoldBranch(long double n, long double minT) {
    // Comes first, so 10 5 / 4 12 (n = 31) goes to Fisher although its min(T) is about 6.77.
    if (smallSample(n) || expectedBelowOne(minT)) return FourFoldBranch::Fisher;
    return minT >= 5 ? FourFoldBranch::Uncorrected : FourFoldBranch::Corrected;
}

// For 10 5 / 4 12 this gives about 5.43, corrected about 3.88. An empty margin would divide by 0,
// but min(T) = 0 already sends such a table to Fisher.
long double fourFoldChiSquare(const FourFoldCells& t, const FourFoldMargins& m, bool corrected) {
    const long double det = finite(t.a * t.d - t.b * t.c);
    const long double margins = finite(m.r1 * m.r2 * m.c1 * m.c2);
    const long double x = corrected ? std::fabs(det) - m.n * 0.5L : det;
    return divide(finite(finite(x * x) * m.n), margins);
}

long double discordantPairs(const FourFoldCells& t) { return finite(t.b + t.c); }

bool mcNemarCorrectionAdvised(long double discordant) { return discordant < 40; }

long double mcNemarChiSquare(const FourFoldCells& t, bool corrected) {
    const long double m = discordantPairs(t);
    const long double x = corrected ? std::fabs(t.b - t.c) - 1 : t.b - t.c;
    return divide(finite(x * x), m);
}

// For 20 5 / 10 15, Po = 0.7 and Pe = 0.5, so κ = 0.4.
long double fourFoldKappa(const FourFoldCells& t, const FourFoldMargins& m) {
    const long double po = divide(t.a + t.d, m.n);
    const long double pe = divide(finite(m.r1 * m.c1 + m.r2 * m.c2), finite(m.n * m.n));
    return divide(po - pe, 1 - pe);
}

Tfisherrec roundedFisher(const FourFoldCells& t, int p_dec) {
    const Tfisherrec f = fisher(wholeCount(t.a), wholeCount(t.b), wholeCount(t.c), wholeCount(t.d));
    return {roundP(p_dec, f.p1), roundP(p_dec, f.p2)};
}

}  // namespace tallymere
