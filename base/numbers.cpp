#include "base/numbers.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "base/errors.hpp"
#include "base/quoted.hpp"

namespace tallymere {

namespace {

bool isBlank(char ch) { return static_cast<unsigned char>(ch) <= 32; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// A Chinese input method types full-width digits, point, minus and plus
// (U+FF10–U+FF19, U+FF0E, U+FF0D, U+FF0B: EF BC 90–99, 8E, 8D, 8B in UTF-8).
// Returns the text with them as their ASCII forms; `buffer` holds the
// result when anything changed.
std::string_view halfWidth(std::string_view text, std::string& buffer) {
    if (text.find('\xEF') == std::string_view::npos) return text;
    buffer.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i + 2 < text.size() && text[i] == '\xEF' && text[i + 1] == '\xBC') {
            const unsigned char last = static_cast<unsigned char>(text[i + 2]);
            char ascii = 0;
            if (last >= 0x90 && last <= 0x99) ascii = static_cast<char>('0' + (last - 0x90));
            if (last == 0x8E) ascii = '.';
            if (last == 0x8D) ascii = '-';
            if (last == 0x8B) ascii = '+';
            if (ascii != 0) {
                buffer.push_back(ascii);
                i += 2;
                continue;
            }
        }
        buffer.push_back(text[i]);
    }
    return buffer;
}

// Decimal number syntax: [+-] digits [. [digits]] | [+-] . digits, then an
// optional exponent. No blanks inside, no thousands separators, no inf/nan.
bool hasNumberSyntax(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

}  // namespace

namespace {

// Powers of ten: as whole numbers up to 10^19, and as long doubles up to
// 10^27, the last one that the 64-bit mantissa holds exactly (5^27 < 2^64).
constexpr int kExactPowers = 27;
constexpr auto kPow10 = [] {
    std::array<std::uint64_t, 20> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();
constexpr auto kPow10L = [] {
    std::array<long double, kExactPowers + 1> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
    return p;
}();
constexpr auto kPow5 = [] {
    std::array<std::uint64_t, kExactPowers + 1> p{};
    p[0] = 1;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 5;
    return p;
}();

__extension__ typedef unsigned __int128 Wide;

int bitWidth(Wide v) {
    const auto high = static_cast<std::uint64_t>(v >> 64);
    return high ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(v));
}

// floor(ax · 10^scale) and whether the rest is below, at or above one half,
// in exact integer arithmetic: ax = mantissa · 2^shift, and
// ax · 10^scale = mantissa · 5^scale · 2^(shift + scale). False when the
// numbers do not fit in 128 bits.
bool scaledExactly(std::uint64_t mantissa, int shift, int scale, std::uint64_t& floorPart, int& half) {
    if (scale > kExactPowers || -scale > kExactPowers) return false;
    Wide num = mantissa, den = 1;
    if (scale >= 0) {
        num *= kPow5[static_cast<std::size_t>(scale)];
    } else {
        den = kPow5[static_cast<std::size_t>(-scale)];
    }
    const int twos = shift + scale;
    if (twos >= 0) {
        if (bitWidth(num) + twos > 126) return false;
        num <<= twos;
    } else {
        if (bitWidth(den) - twos > 126) return false;
        den <<= -twos;
    }
    Wide quotient = 0, rest = 0;
    if ((den & (den - 1)) == 0) {  // a power of two: shifts, no division
        quotient = num >> (bitWidth(den) - 1);
        rest = num & (den - 1);
    } else {
        quotient = num / den;
        rest = num % den;
    }
    if (quotient >> 64) return false;
    floorPart = static_cast<std::uint64_t>(quotient);
    half = rest * 2 < den ? -1 : rest * 2 == den ? 0 : 1;
    return true;
}

// The 15 significant digits of ax > 0 (finite, normal) as one whole number
// in [10^14, 10^15) with its decimal exponent, worked out exactly; false
// when ax lies too far from 1 for 128-bit integers (about below 10^-13 or
// above 10^41).
bool exactDigits(long double ax, std::uint64_t& whole, int& exponent) {
    // The x87 extended format: a 64-bit mantissa with its leading bit, then
    // 15 bits of biased exponent; ax = mantissa · 2^shift.
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t mantissa = 0;
    std::uint16_t biased = 0;
    std::memcpy(&mantissa, &ax, sizeof mantissa);
    std::memcpy(&biased, reinterpret_cast<const unsigned char*>(&ax) + sizeof mantissa, sizeof biased);
    const int binaryExponent = (biased & 0x7fff) - 16382;  // 2^(binaryExponent - 1) <= ax < 2^binaryExponent
    if (binaryExponent < -60 || binaryExponent > 140) return false;
    const int shift = binaryExponent - 64;
    // floor((binaryExponent - 1) · log10 2): the decimal exponent or one less.
    int e = ((binaryExponent - 1) * 78913) >> 18;
    std::uint64_t floorPart = 0;
    int half = 0;
    if (!scaledExactly(mantissa, shift, 14 - e, floorPart, half)) return false;
    if (floorPart >= kPow10[15]) {
        ++e;
        if (!scaledExactly(mantissa, shift, 14 - e, floorPart, half)) return false;
    }
    if (half > 0 || (half == 0 && floorPart % 2 == 1)) ++floorPart;
    if (floorPart == kPow10[15]) {
        floorPart = kPow10[14];
        ++e;
    }
    whole = floorPart;
    exponent = e;
    return true;
}

}  // namespace

SignificantDigits significantDigits(long double x) {
    SignificantDigits out;
    out.negative = std::signbit(x);
    const long double ax = std::fabs(x);
    if (std::isnormal(ax) && exactDigits(ax, out.whole, out.exponent)) {
        char buf[16];
        std::to_chars(buf, buf + sizeof buf, out.whole);
        out.digits.assign(buf, 15);
        return out;
    }
    // Beyond that range (and for zero), the library's own correctly rounded
    // conversion: d.dddddddddddddde±x.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
    (void)ec;
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    if (!text.empty() && text.front() == '-') text.remove_prefix(1);
    const std::size_t e = text.find('e');
    out.digits.reserve(15);
    for (char ch : text.substr(0, e))
        if (ch != '.') out.digits.push_back(ch);
    std::string_view exponent = text.substr(e + 1);
    if (!exponent.empty() && exponent.front() == '+') exponent.remove_prefix(1);
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), out.exponent);
    std::from_chars(out.digits.data(), out.digits.data() + out.digits.size(), out.whole);
    return out;
}

long double decimalValue(std::uint64_t whole, int exponent) {
    // Both factors exact, so the one multiplication or division rounds once,
    // to the same nearest value as reading the decimal text.
    if (whole < (std::uint64_t{1} << 63)) {
        const auto w = static_cast<long double>(whole);
        if (exponent >= 0 && exponent <= kExactPowers) return w * kPow10L[static_cast<std::size_t>(exponent)];
        if (exponent < 0 && -exponent <= kExactPowers) return w / kPow10L[static_cast<std::size_t>(-exponent)];
    }
    const std::string text = std::to_string(whole) + "e" + std::to_string(exponent);
    long double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

std::string formatNumber(long double x) {
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
    if (x == 0) return "0";  // also for -0
    const SignificantDigits sd = significantDigits(x);
    std::size_t used = 15;
    while (used > 1 && sd.digits[used - 1] == '0') --used;
    const std::string_view digits(sd.digits.data(), used);
    const int e = sd.exponent;
    char buf[48];
    char* out = buf;
    auto put = [&out](std::string_view text) { out = std::copy(text.begin(), text.end(), out); };
    if (sd.negative) *out++ = '-';
    if (e < -5 || e >= 15) {
        *out++ = digits[0];
        if (used > 1) {
            *out++ = '.';
            put(digits.substr(1));
        }
        *out++ = 'E';
        out = std::to_chars(out, buf + sizeof buf, e).ptr;
    } else if (e >= 0) {
        const std::size_t intLen = static_cast<std::size_t>(e) + 1;
        if (used <= intLen) {
            put(digits);
            out = std::fill_n(out, intLen - used, '0');
        } else {
            put(digits.substr(0, intLen));
            *out++ = '.';
            put(digits.substr(intLen));
        }
    } else {
        put("0.");
        out = std::fill_n(out, -e - 1, '0');
        put(digits);
    }
    return std::string(buf, out);
}

namespace {

// A plain decimal of at most 18 digits ([+-] digits [. digits], nothing
// else, the form nearly every cell of a data file has): read exactly in
// whole-number arithmetic and rounded once by decimalValue, which gives the
// same value as the library's conversion. False for any other text, which
// then takes the general way.
bool readsPlainDecimal(std::string_view s, long double* value) {
    const char* p = s.data();
    const char* const end = p + s.size();
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    std::uint64_t whole = 0;
    int digits = 0, fraction = 0;
    bool point = false;
    for (; p < end; ++p) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        if (!isDigit(*p) || ++digits > 18) return false;
        whole = whole * 10 + static_cast<std::uint64_t>(*p - '0');
        fraction += point;
    }
    if (digits == 0) return false;
    if (value) {
        const long double v = decimalValue(whole, -fraction);
        *value = negative ? -v : v;
    }
    return true;
}

}  // namespace

bool readsAsNumber(std::string_view text, long double* value) {
    if (readsPlainDecimal(text, value)) return true;
    std::string buffer;
    const std::string_view s = trimmed(halfWidth(text, buffer));
    if (!hasNumberSyntax(s)) return false;
    // from_chars takes no leading '+'.
    const std::string_view body = s.front() == '+' ? s.substr(1) : s;
    long double v = 0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (ec != std::errc() || ptr != body.data() + body.size()) return false;
    if (value) *value = v;
    return true;
}

long double parseNumber(std::string_view text) {
    long double v = 0;
    if (!readsAsNumber(text, &v)) throw ConversionError(std::string(text), quoteInput(text) + "不是有效的数值。");
    return v;
}

int parseInteger(std::string_view text) {
    std::string buffer;
    const std::string_view s = trimmed(halfWidth(text, buffer));
    std::string_view body = s;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    const std::string_view unsignedPart =
        !body.empty() && body.front() == '-' && body.size() == s.size() ? body.substr(1) : body;
    int v = 0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    const bool ok =
        !unsignedPart.empty() && isDigit(unsignedPart.front()) && ec == std::errc() && ptr == body.data() + body.size();
    if (!ok) throw ConversionError(std::string(text), quoteInput(text) + "不是有效的整数。");
    return v;
}

}  // namespace tallymere
