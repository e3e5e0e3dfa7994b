#pragma once
// F test of two variances (larger over smaller) on columns of the sample data
// sheet, with the p range from the 5% F lookup table.

#include <optional>
#include <string>

#include "base/decimals.hpp"
#include "stats/text_grid.hpp"
#include "stats/ttest.hpp"

namespace tallymere {

// Everything the F test report shows.
struct FTestResult {
    SampleRows first, second;  // rounded to proc_dec
    long double F = 0;         // rounded to test_dec
    int dfNum = 0, dfDen = 0;  // of the larger and of the smaller variance
    std::string range;         // from the unrounded F
};

// The ratio of the larger variance over the smaller (sample 1 on top when they
// are equal) and its p range. A zero variance is refused with
// "方差=0,不能计算F检验。".
FTestResult varianceRatio(const SampleStats& s1, const SampleStats& s2, int test_dec);

// The F test on the chosen columns of the sheet: nothing for an empty column.
std::optional<FTestResult> analyseFTest(TextGrid& sheet, const ColumnChoice& first, const ColumnChoice& second,
                                        const DecimalSettings& dec);
std::string renderFTest(const FTestResult& result);

// The F test action of the sheet page: the report, or nothing when there is no
// data. Non-numeric cells of the used columns are left rewritten to "0".
std::optional<std::string> jsfjy(TextGrid& sheet, const ColumnChoice& first, const ColumnChoice& second,
                                 const DecimalSettings& dec);

}  // namespace tallymere
