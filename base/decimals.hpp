#pragma once

namespace tallymere {

// How the reports show their numbers: the decimals of test statistics, of
// p-values, and of intermediate or descriptive values such as expected
// counts; and whether the t and F reports add the exact p-value and the 95%
// confidence interval to their p ranges (off unless the user asks).
struct DecimalSettings {
    int test_dec = 3;
    int p_dec = 4;
    int proc_dec = 2;
    bool exact_p = false;
};

}  // namespace tallymere
