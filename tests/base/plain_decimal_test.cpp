// Plain decimals (the cells of nearly every data file) are read without the
// library's text conversion; the value must be the one that conversion
// gives, to the last bit. The reference is std::from_chars on the same text
// (glibc's correctly rounded strtold).

#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "base/numbers.hpp"

namespace tallymere {
namespace {

long double libraryValue(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long double v = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    EXPECT_TRUE(ec == std::errc() && ptr == text.data() + text.size()) << text;
    return v;
}

void expectSameAsLibrary(const std::string& text) {
    long double v = 0;
    ASSERT_TRUE(readsAsNumber(text, &v)) << text;
    const long double reference = libraryValue(text);
    EXPECT_TRUE(v == reference && std::signbit(v) == std::signbit(reference))
        << text << ": " << static_cast<double>(v) << " against " << static_cast<double>(reference);
}

TEST(PlainDecimals, ReadToTheLibrarysValue) {
    for (const char* text : {"0", "-0", "-0.000", "+7", ".5", "5.", "-.75", "000123.4500", "999999999999999999",
                             "0.000000000000000001", "123456789.123456789", "-999999999999999999.", "0.1", "0.3",
                             // 19 digits and more take the general way
                             "9999999999999999999", "1234567890.1234567890123", "0.1234567890123456789"})
        expectSameAsLibrary(text);

    // Random digits at every length and point position, on both sides of
    // the 18 digits read in whole numbers.
    std::mt19937_64 rng(26);
    for (int i = 0; i < 200'000; ++i) {
        const int digits = 1 + static_cast<int>(rng() % 20);
        std::string text = rng() % 2 ? "-" : "";
        const int point = static_cast<int>(rng() % static_cast<unsigned>(digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) text += '.';
            text += static_cast<char>('0' + rng() % 10);
        }
        expectSameAsLibrary(text);
        if (HasFailure()) return;
    }
}

TEST(PlainDecimals, OtherTextStillTakesTheGeneralRules) {
    long double v = 0;
    for (const char* text : {"", "-", "+", ".", "-.", "1.2.3", "1-2", "1 2", "１２"}) {
        const bool number = readsAsNumber(text, &v);
        EXPECT_EQ(number, std::string_view(text) == "１２") << text;
    }
    EXPECT_TRUE(readsAsNumber(" 12 ", &v));
    EXPECT_EQ(v, 12.0L);
}

}  // namespace
}  // namespace tallymere
