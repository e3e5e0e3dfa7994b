#pragma once
// Four-fold (2×2) table analysis: the chi-square tests, Fisher's exact test
// and the odds ratio, with the choice of test that fits the table.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "base/decimals.hpp"
#include "stats/fourfold_effects.hpp"
#include "stats/fourfold_rules.hpp"
#include "stats/kernels.hpp"

namespace tallymere {

// An odds ratio with its 95% interval text "lower-upper", both rounded; the
// limits of the text are kept as numbers too, for the command line's JSON.
struct Torrec {
    long double orv = 0;
    std::string ci;
    long double lower = 0, upper = 0;
};

// Odds ratio a·d/(b·c) with Woolf's logit interval (z = 1.96), rounded to
// test_dec. All four cells must be non-zero.
Torrec jsor(const FourFoldCells& cells, int test_dec);

// An odds ratio (unrounded, positive) with its interval from the standard
// error of its logarithm: exp(ln OR ± 1.96·se); the ratio and each limit
// rounded to test_dec, the text the limits joined by "-".
Torrec oddsRatioWithInterval(long double odds, long double se, int test_dec);

// One chi-square section of the report: statistic rounded to test_dec and its
// p-value (from the rounded statistic) rounded to p_dec.
struct ChiSquareSection {
    long double chi = 0;
    long double p = 0;
    long double pUnrounded = 0;  // the p the range words are read from
};

// Everything the four-fold report shows, already rounded.
struct FourFoldResult {
    long double n = 0;
    FourFoldBranch branch = FourFoldBranch::Fisher;
    std::array<long double, 4> expected{};  // Ta, Tb, Tc, Td, rounded for the branch
    bool smallN = false;  // n < 40
    bool minTBelow1 = false;  // min(T) < 1
    ChiSquareSection uncorrected, corrected;
    std::optional<Tfisherrec> fisherP;  // rounded to p_dec
    std::optional<Torrec> oddsRatio;  // absent when a cell is 0
    int p_dec = 4;  // the decimals the p-values were rounded to
    std::optional<FourFoldEffects> effects;  // only with the exact results asked for (dec.exact_p)
};

// The refusal of a four-fold table with a negative cell.
inline constexpr const char* kNegativeFourFoldCell = "四格表数据不能为负数。";

// The analysis of a four-fold table. Negative cells are refused; all four
// cells zero is an invalid operation (the expected counts are 0/0).
FourFoldResult analyseFourFold(const FourFoldCells& cells, const DecimalSettings& dec);
// The four-fold report of an analysis.
std::string renderFourFold(const FourFoldResult& result);

// The four-fold analysis as a report.
std::string sgbkf(const FourFoldCells& cells, const DecimalSettings& dec);

// Cells from sample sizes and occurrence counts: b = N1 − a, d = N2 − c.
FourFoldCells cellsFromCounts(long double n1, long double a, long double n2, long double c);
// Cells from sample sizes and rates in percent: a = N1·rate1/100 rounded to a
// whole number (halves up), b = N1 − a, and likewise c and d.
FourFoldCells cellsFromRates(long double n1, long double rate1, long double n2, long double rate2);

// Fisher page: the cells rounded to whole numbers, their totals, and the report.
struct FisherPageResult {
    std::array<long long, 4> cells{};
    std::array<long long, 5> totals{};  // a+b, c+d, a+c, b+d, n
    std::optional<Tfisherrec> p;  // rounded to p_dec
    std::optional<FourFoldEffects> effects;  // the Fisher-based exact values, with dec.exact_p
    std::string report;
};
// Fisher's exact test on its own (cells rounded to whole numbers), at any n.
FisherPageResult jszjgl(const FourFoldCells& cells, const DecimalSettings& dec);

// Chi-square p page: the p-value of a typed chi-square value and its degrees
// of freedom, rounded to p_dec. An empty field, a negative chi-square and
// fewer than 1 degree of freedom are refused with a message naming the field;
// other text that is not a number is the parser's conversion error.
long double jskfpz(std::string_view chiText, std::string_view dfText, int p_dec);

}  // namespace tallymere
