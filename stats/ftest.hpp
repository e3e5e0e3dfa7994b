#pragma once
// F test of two variances (larger over smaller) on columns of the sample data
// sheet, with the p range from the 5% F lookup table. Gather, compute,
// render, as the t tests.

#include <optional>
#include <string>

#include "base/decimals.hpp"
#include "stats/effect_sizes.hpp"
#include "stats/sample_sheet.hpp"
#include "stats/samples.hpp"
#include "stats/text_grid.hpp"

namespace tallymere {

// What an F test runs on.
struct FTestInput {
    Sample first, second;
};

// Gathers the two chosen columns of the sheet (as the t tests read them):
// nothing when either has no value in row 2.
std::optional<FTestInput> gatherFTest(SheetColumns& sheet, const ColumnChoice& first, const ColumnChoice& second);
std::optional<FTestInput> gatherFTest(TextGrid& sheet, const ColumnChoice& first, const ColumnChoice& second);

// Everything the F test report shows.
struct FTestResult {
    SampleRows first, second;  // rounded to proc_dec
    long double F = 0;  // rounded to test_dec
    int dfNum = 0, dfDen = 0;  // of the larger and of the smaller variance
    std::string range;  // from the unrounded F
    // On request: the exact p-values of the unrounded F, rounded to p_dec
    // (roundP): the one-sided P(F' ≥ F), which the range row is read for
    // (the one-sided 5 % table), and the two-sided one.
    struct ExactP {
        long double oneSided = 0;
        long double twoSided = 0;
        int p_dec = 4;
    };
    std::optional<ExactP> exactP;
    // On request: the 95% interval of the ratio of the two variances (larger
    // sample variance over smaller, as F), rounded to test_dec.
    std::optional<IntervalEstimate> ratioInterval;
};

// Two-sided p-value of a variance ratio F with dfNum and dfDen degrees of
// freedom: twice the smaller of its two tails, P(F' ≤ F) and P(F' ≥ F),
// at most 1; unrounded. It does not depend on which variance is on top.
long double fTwoSidedP(long double F, int dfNum, int dfDen);
// Upper-tail p-value P(F' ≥ F) with dfNum and dfDen degrees of freedom, unrounded.
long double fUpperP(long double F, int dfNum, int dfDen);

// The ratio of the larger variance over the smaller (sample 1 on top when they
// are equal), its p range and, with dec.exact_p, its exact two-sided p. A
// zero variance is refused with "方差=0,不能计算F检验。".
FTestResult varianceRatio(const SampleStats& s1, const SampleStats& s2, const DecimalSettings& dec);

// The F test of two gathered samples; one value alone is an invalid
// operation (FloatFault).
FTestResult analyseFTest(const FTestInput& input, const DecimalSettings& dec);
// The F test report of an analysis.
std::string renderFTest(const FTestResult& result);

// The F test action of the sheet page: gather, analyse and render. Nothing
// when there is no data; non-numeric cells of the used columns are left
// rewritten to "0".
std::optional<std::string> jsfjy(TextGrid& sheet, const ColumnChoice& first, const ColumnChoice& second,
                                 const DecimalSettings& dec);

}  // namespace tallymere
