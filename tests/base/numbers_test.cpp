/*
 * Pins down how numbers are written and read as text. Formatting is checked as exact strings, with
 * cases on both sides of each switch between fixed and exponent form. Parsing is checked by value,
 * and refused text must raise a ConversionError. Each test walks a table or list of inputs and
 * shares no state with the others.
 */
#include "base/numbers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"

namespace tallymere {
namespace {

TEST(FormatNumber, GeneralFormCases) {
    struct Case {
        long double x;
        const char* text;
        // Printed when the case fails, to name the rule that broke; may be empty.
        const char* guards;
    } cases[] = {
        {12.0L, "12", "whole values have no decimal point"},
        {0.05L, "0.05", "no trailing zeros"},
        {0.00002L, "0.00002", "fixed form down to 0.00001"},
        {0.00001L, "0.00001", "0.00001 itself is not exponent form"},
        {0.000002L, "2E-6", "exponent form below 0.00001"},
        {0.0000025L, "2.5E-6", "mantissa without trailing zeros"},
        {1e15L, "1E15", "exponent form from 10^15"},
        {999999999999999.0L, "999999999999999", "15 digits below 10^15 stay fixed"},
        {-3.25L, "-3.25", "minus sign"},
        {-0.0L, "0", "negative zero shows as 0"},
        {1.0L / 3, "0.333333333333333", "15 significant digits"},
        {2.0L / 3, "0.666666666666667", "15th digit rounded"},
        {123456.789L, "123456.789", "integer and fraction"},
        {7.0335L, "7.0335", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(formatNumber(c.x), c.text) << c.guards;
}

// The expected values here are exact in binary (30, 2.5, -0.5, 1000, 5), so plain equality needs
// no tolerance.
TEST(ParseNumber, AcceptsNumbersWithSurroundingBlanks) {
    EXPECT_EQ(parseNumber(" 30 "), 30.0L);
    EXPECT_EQ(parseNumber("2.5"), 2.5L);
    EXPECT_EQ(parseNumber("-.5"), -0.5L);
    EXPECT_EQ(parseNumber("+1e3"), 1000.0L);
    EXPECT_EQ(parseNumber("5."), 5.0L);
}

// What a Chinese input method types: full-width digits, point, minus and plus.
TEST(ParseNumber, FullWidthFormsReadAsAscii) {
    struct Case {
        const char* text;
        long double value;
    } cases[] = {
        {"３０", 30}, {"－１．５", -1.5L}, {"＋４", 4}, {" ２.５ ", 2.5L}, {"1e３", 1000}, {"０．１２５", 0.125L},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseNumber(c.text), c.value) << c.text;
        // The bool-returning reader must accept the same texts as the throwing one.
        EXPECT_TRUE(readsAsNumber(c.text)) << c.text;
    }
    EXPECT_EQ(parseInteger("－３"), -3);
    EXPECT_EQ(parseInteger("１２"), 12);
    // Other full-width signs stay text, and the message quotes the text as typed.
    for (const char* text : {"３，５", "５Ｏ", "１　０"})
        EXPECT_THAT([&] { parseNumber(text); },
                    ::testing::ThrowsMessage<ConversionError>(::testing::HasSubstr("“" + std::string(text) + "”")))
            << text;
}

// "1e" starts with a valid 1, so the whole text must be consumed, not just a prefix; "1e99999"
// exceeds long double and must throw rather than become infinity.
TEST(ParseNumber, RejectsOtherTextNamingIt) {
    for (const char* text : {"", "abc", "1 000", "1,5", "inf", "nan", "0x10", "1e", "--1", "1e99999"}) {
        EXPECT_THAT([&] { parseNumber(text); },
                    ::testing::Throws<ConversionError>(::testing::Property(&ConversionError::text, text)))
            << text;
        EXPECT_THAT([&] { parseNumber(text); },
                    ::testing::ThrowsMessage<ConversionError>(::testing::HasSubstr("“" + std::string(text) + "”")))
            << text;
    }
}

TEST(ParseInteger, WholeNumbersOnly) {
    EXPECT_EQ(parseInteger(" 12 "), 12);
    EXPECT_EQ(parseInteger("-3"), -3);
    EXPECT_EQ(parseInteger("+4"), 4);
    // "1e3" is refused although parseNumber reads "+1e3" as 1000; "+-5" catches a reader that
    // drops the plus and then accepts -5; "99999999999" is above 2147483647, the largest 32-bit
    // int, and must throw, not wrap.
    for (const char* text : {"", "2.5", "1e3", "+-5", "abc", "99999999999"})
        EXPECT_THROW(parseInteger(text), ConversionError) << text;
}

}  // namespace
}  // namespace tallymere
