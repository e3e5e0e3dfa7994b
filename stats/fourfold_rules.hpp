#pragma once
// The rules of a four-fold table that the four-fold analysis, the paired
// analysis and the batch rules share, each written once: the margins, the
// expected counts, the choice of test, the chi-square and McNemar statistics,
// Kappa, and Fisher's p-values of a table as the reports round them.

#include <array>
#include <cstddef>
#include <optional>

#include "stats/kernels.hpp"

namespace tallymere {

// Cells a b / c d: row 1 = a, b; row 2 = c, d.
struct FourFoldCells {
    long double a = 0, b = 0, c = 0, d = 0;
};

// The index (0 a, 1 b, 2 c, 3 d) of the first negative cell, if any: counts
// cannot be negative, and each analysis refuses them in its own words.
std::optional<std::size_t> firstNegativeCell(const FourFoldCells& cells);

// Row totals r1 = a + b, r2 = c + d; column totals c1 = a + c, c2 = b + d;
// n = r1 + r2.
struct FourFoldMargins {
    long double r1 = 0, r2 = 0, c1 = 0, c2 = 0, n = 0;
};

// The margins of a table; a grand total beyond the extended range overflows.
FourFoldMargins fourFoldMargins(const FourFoldCells& cells);

// The expected counts Ta = c1·r1/n, Tb = c2·r1/n, Tc = c1·r2/n, Td = c2·r2/n,
// unrounded. n = 0 is an invalid operation (0/0).
std::array<long double, 4> expectedCounts(const FourFoldMargins& m);

// The smallest expected count, min(r1, r2)·min(c1, c2)/n.
long double smallestExpected(const FourFoldMargins& m);

// Fewer than 40 subjects: too few for a chi-square test.
bool smallSample(long double n);
// An expected count below 1: too small for a chi-square test.
bool expectedBelowOne(long double minT);

// Which test fits a four-fold table.
enum class FourFoldBranch {
    Fisher,  // n < 40 or min(T) < 1: Fisher's exact test
    Uncorrected,  // otherwise, min(T) >= 5: Pearson's chi-square
    Corrected,  // otherwise (1 <= min(T) < 5): the continuity-corrected chi-square
};
FourFoldBranch fourFoldBranch(long double n, long double minT);

// Pearson's chi-square (ad − bc)²·n/(r1·r2·c1·c2), or with the continuity
// correction (|ad − bc| − n/2)²·n/(r1·r2·c1·c2), unrounded. The corrected
// statistic is deliberately not clamped when |ad − bc| < n/2.
long double fourFoldChiSquare(const FourFoldCells& cells, const FourFoldMargins& m, bool corrected);

// The discordant pairs m = b + c of paired data.
long double discordantPairs(const FourFoldCells& cells);
// Fewer than 40 discordant pairs: McNemar's corrected statistic is advised.
bool mcNemarCorrectionAdvised(long double discordant);
// McNemar's chi-square (b − c)²/(b + c), or with the continuity correction
// (|b − c| − 1)²/(b + c), unrounded. b + c = 0 divides by zero.
long double mcNemarChiSquare(const FourFoldCells& cells, bool corrected);

// Cohen's Kappa of paired data, unrounded: Po = (a + d)/n,
// Pe = (r1·c1 + r2·c2)/n², κ = (Po − Pe)/(1 − Pe). n = 0 or Pe = 1 faults.
long double fourFoldKappa(const FourFoldCells& cells, const FourFoldMargins& m);

// Fisher's p-values of the table with its cells made whole numbers
// (wholeCount), rounded to p_dec.
Tfisherrec roundedFisher(const FourFoldCells& cells, int p_dec);

}  // namespace tallymere
