#pragma once
// Probability kernels shared by every test procedure.

#include <optional>

#include "report/document.hpp"

namespace tallymere {

// One-sided (p1) and two-sided (p2) exact p-values of a four-fold table, unrounded.
struct Tfisherrec {
    long double p1 = 1;
    long double p2 = 1;
};

// x rounded to `decimals` places, halves away from zero. With decimals >= 1 the
// 15-significant-digit decimal of x is rounded (so 1.005 gives 1.01); with
// decimals <= 0, x itself is rounded to a whole number.
long double RoundFloat(int decimals, long double x);

// A p-value as the engine keeps it: rounded to p_dec decimals (its 15-digit
// decimal, at 0 decimals too, so that an exact ½ is 1), except that a
// p that would round to 0 keeps its unrounded value, so that no p is ever
// shown or written as 0 (the report shows it as "<0.0001", report::pValueText).
long double roundP(int p_dec, long double p);

// Upper-tail probability of a chi-square statistic with df degrees of
// freedom, unrounded (see kf2p).
long double chiSquareTail(int df, long double chi);

// Upper-tail p-value of a chi-square statistic with df degrees of freedom,
// rounded to p_dec decimals (roundP). df = 0 gives 1 at chi = 0. Negative chi or df is
// an invalid operation.
long double kf2p(int df, long double chi, int p_dec);

// Relative distance within which a table's probability counts as equal to
// the observed one in Fisher's two-sided test. The probabilities are built
// in extended precision from at most a few thousand neighbour ratios, so a
// true tie agrees to about 1e-16; a wider tolerance (1e-7) also counts
// tables that are merely close, e.g. 9e-9 apart for 168 223 / 246 356,
// and gives 0.5533 where the exact p is 0.5110.
inline constexpr long double kFisherTieTolerance = 1e-12L;
static_assert(kFisherTieTolerance == report::kPRangeTieTolerance, "a p of exactly 0.05 is a tie of Fisher's test");
// The tie rule of the exact tests: a table of probability p counts as "no
// more probable" than the observed table of probability observed when p does
// not exceed it beyond rounding (a small relative tolerance). Every exact
// test that sums such tables judges ties here.
bool notMoreProbable(long double p, long double observed);

// Fisher's exact test on four whole non-negative counts a b / c d.
Tfisherrec fisher(long long a, long long b, long long c, long long d);

// Fisher's p-values of a table as one quick pass in double estimates them:
// each lies within `error` (an absolute bound) of what fisher() gives.
struct BoundedValue {
    double value = 1, error = 0;
};
struct FisherEstimate {
    BoundedValue p1, p2;
};
// The estimate for four whole non-negative counts, or nothing where one
// pass cannot vouch for its bound: more than kFisherEstimateLimit subjects,
// or a table whose probability lies so near the observed one that only
// fisher() can tell whether the tie rule counts it. Callers that show the
// p-values rounded use it when every value within the bound shows the same,
// and fisher() otherwise.
std::optional<FisherEstimate> fisherEstimate(long long a, long long b, long long c, long long d);
inline constexpr long long kFisherEstimateLimit = 4096;

// A cell made a whole number for Fisher's test: rounded, then taken as a
// 32-bit integer (a value beyond that range is a conversion error).
long long wholeCount(long double x);

}  // namespace tallymere
