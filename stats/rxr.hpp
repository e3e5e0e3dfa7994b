#pragma once
// Multi-category paired (R×R) analysis: Bowker's test of symmetry, the
// generalisation of McNemar's test to k categories, with Cohen's Kappa. The
// computation completes the k × k grid with its "合计" row and column.

#include <optional>
#include <string>

#include "base/decimals.hpp"
#include "stats/effect_sizes.hpp"
#include "stats/text_grid.hpp"

namespace tallymere {

// What the R×R report shows, already rounded.
struct RxrResult {
    int df = 0;  // pairs with off-diagonal subjects
    long double chi = 0;  // rounded to test_dec
    long double p = 0;  // rounded to p_dec; 1 when df = 0
    long double pUnrounded = 0;  // the p the range words are read from
    std::optional<long double> kappa;  // absent when N = 0 or the chance agreement is 1
    int p_dec = 4;  // the decimals p was rounded to
    // Kappa's 95% interval, rounded to test_dec, with the exact results asked
    // for (dec.exact_p) and a Kappa row to go with it.
    std::optional<IntervalEstimate> kappaInterval;
};

// Adds the "合计" row and column unless an earlier run added them, sets blank
// cells to "0", writes the totals and computes the test. The grid must be
// square; the focus stays where it was. Text that is not a number
// (ConversionError) and a negative count (CheckError) are refused, naming
// the cell's row and column, before the grid changes.
RxrResult analyseRxr(TextGrid& grid, const DecimalSettings& dec);
// The R×R report of an analysis.
std::string renderRxr(const RxrResult& result);

// The R×R computation: completes the grid and returns the report.
std::string jsrrpdzl(TextGrid& grid, const DecimalSettings& dec);

// A k × k grid labelled as the page labels it: "变量1"… in row 0 and column 0.
TextGrid rxrGrid(int k);

}  // namespace tallymere
