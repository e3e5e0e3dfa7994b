#pragma once
// The one number format and the one number parser of the program: every
// report, edit and grid cell writes numbers with formatNumber and reads them
// with parseNumber.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

static_assert(std::numeric_limits<long double>::digits == 64,
              "Tallymere needs long double with a 64-bit mantissa (x87 extended precision)");

namespace tallymere {

// A finite number cut to 15 significant decimal digits:
// value = sign · d0.d1d2…d14 · 10^exponent. digits always holds 15
// characters; whole is the same digits as one number d0d1…d14.
struct SignificantDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
    std::uint64_t whole = 0;
};
// The 15 significant digits of a finite number, correctly rounded (an exact
// tie goes to the even digit).
SignificantDigits significantDigits(long double x);

// whole · 10^exponent as the nearest long double, as reading that decimal
// text would give it.
long double decimalValue(std::uint64_t whole, int exponent);

// General number format: at most 15 significant digits, shortest form, no
// trailing zeros, "." as decimal separator, exponent form (2E-6, 1.5E20)
// below 0.00001 and from 10^15 on.
std::string formatNumber(long double x);

// Reads a decimal number; blanks around it are allowed, and full-width
// digits, point, minus and plus (as a Chinese input method types them) read
// as their ASCII forms. Anything else throws ConversionError naming the text
// (quoted by quoteInput).
long double parseNumber(std::string_view text);

// Reads a whole number in the 32-bit range, blanks around it and full-width
// digits and signs allowed.
int parseInteger(std::string_view text);

// True when the text reads as a number (the test the grids use to colour cells).
bool readsAsNumber(std::string_view text, long double* value = nullptr);

}  // namespace tallymere
