#pragma once

namespace tallymere {

// How many decimals the reports show: test statistics, p-values, and
// intermediate or descriptive values such as expected counts.
struct DecimalSettings {
    int test_dec = 3;
    int p_dec = 4;
    int proc_dec = 2;
};

}  // namespace tallymere
