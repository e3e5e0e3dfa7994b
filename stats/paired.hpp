#pragma once
// Paired four-fold analysis: McNemar's test with and without continuity
// correction, Cohen's Kappa and the paired odds ratio b/c.

#include <array>
#include <optional>
#include <string>

#include "base/decimals.hpp"
#include "stats/effect_sizes.hpp"
#include "stats/fourfold.hpp"

namespace tallymere {

// The five totals of the paired table, in the order of the page's read-only
// cells: a + b, c + d, a + c, b + d, a + b + c + d.
std::array<long double, 5> pairedTotals(const FourFoldCells& cells);

// One McNemar statistic rounded to test_dec, with its p-value.
struct McNemarSection {
    long double chi = 0;
    long double p = 0;
    long double pUnrounded = 0;  // the p the range words are read from
};

// Everything the paired report shows, already rounded.
struct PairedResult {
    long double discordant = 0;  // m = b + c
    McNemarSection uncorrected, corrected;
    long double kappa = 0;
    std::optional<Torrec> oddsRatio;  // b/c with its interval; absent when b·c = 0
    int p_dec = 4;  // the decimals the p-values were rounded to
    // With the exact results asked for (dec.exact_p): McNemar's exact
    // (binomial) p rounded to p_dec, and the exact interval of b/c rounded to
    // test_dec, absent when c = 0 (b/c is infinite).
    std::optional<long double> exactP;
    std::optional<IntervalEstimate> exactOddsRatio;
};

// The paired analysis. A negative count is refused (CheckError naming its
// row, column and letter), and so is a table with b + c = 0, on which the
// test cannot divide.
PairedResult analysePaired(const FourFoldCells& cells, const DecimalSettings& dec);
// The paired report of an analysis.
std::string renderPaired(const PairedResult& result);

// The paired analysis as a report. The page writes pairedTotals() before
// calling this, so the totals stay when the statistics fault.
std::string jspdzl(const FourFoldCells& cells, const DecimalSettings& dec);

}  // namespace tallymere
