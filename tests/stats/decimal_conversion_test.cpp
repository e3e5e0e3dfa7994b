// The program's number format and RoundFloat work in integers; the reference
// is the conversion through the library's long double text that they
// replaced (decimal_reference.hpp). Every shown digit must stay the same.

#include <climits>
#include <cmath>
#include <gtest/gtest.h>

#include "base/numbers.hpp"
#include "decimal_reference.hpp"
#include "stats/kernels.hpp"

namespace tallymere {
namespace {

TEST(DecimalConversion, SameDigitsAsTheLibraryTextConversion) {
    // The benchmark decimal_bench runs the same comparison on 10^7 values.
    const std::vector<long double> values = reference::conversionSample(20000, 26);
    // Decimal settings: the program's 0 to 10, and beyond (negative, past
    // the exactly held powers of ten, past the extended range, the largest).
    const int settings[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20, 27, 28, 400, 5000, INT_MAX};
    int mismatches = 0;
    for (const long double x : values) {
        const std::string text = formatNumber(x);
        if (text != reference::formatNumber(x) && ++mismatches <= 10)
            ADD_FAILURE() << "formatNumber " << reference::formatNumber(x) << " became " << text;
        for (const int decimals : settings) {
            const long double mine = RoundFloat(decimals, x), theirs = reference::RoundFloat(decimals, x);
            const bool same = (mine == theirs && std::signbit(mine) == std::signbit(theirs)) ||
                              (std::isnan(mine) && std::isnan(theirs));
            if (!same && ++mismatches <= 10)
                ADD_FAILURE() << "RoundFloat(" << decimals << ", " << reference::formatNumber(x) << ") gave "
                              << reference::formatNumber(mine) << " instead of " << reference::formatNumber(theirs);
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(DecimalConversion, ExactTiesAtTheFifteenthDigitGoToTheEvenDigit) {
    // Values whose binary value is exactly half way between two 15-digit
    // decimals, worked out by hand.
    struct Case {
        long double x;
        const char* text;
    } cases[] = {
        {123456789012345.5L, "123456789012346"},  // odd last digit: up
        {123456789012344.5L, "123456789012344"},  // even last digit: stays
        {1234567890123.125L, "1234567890123.12"},  // 0.125 is exact in binary
        {1234567890123.375L, "1234567890123.38"}, {999999999999999.5L, "1E15"},  // the carry reaches a new digit
    };
    for (const Case& c : cases) EXPECT_EQ(formatNumber(c.x), c.text);
}

}  // namespace
}  // namespace tallymere
