#pragma once
// The decimal conversions as they were before they worked in integers: every
// value went through the library's long double text (std::to_chars) and,
// for RoundFloat, back through std::from_chars. Kept unchanged as the
// reference that the differential test and the decimal benchmark compare
// the program's formatNumber and RoundFloat with, together with the values
// they are compared on.

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere::reference {

struct SignificantDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

inline SignificantDigits significantDigits(long double x) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
    (void)ec;
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    SignificantDigits out;
    if (!text.empty() && text.front() == '-') {
        out.negative = true;
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    out.digits.reserve(15);
    for (char ch : text.substr(0, e))
        if (ch != '.') out.digits.push_back(ch);
    std::string_view exponent = text.substr(e + 1);
    if (!exponent.empty() && exponent.front() == '+') exponent.remove_prefix(1);
    std::from_chars(exponent.data(), exponent.data() + exponent.size(), out.exponent);
    return out;
}

inline std::string formatNumber(long double x) {
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
    if (x == 0) return "0";
    SignificantDigits sd = significantDigits(x);
    std::string digits = sd.digits;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int e = sd.exponent;
    std::string out = sd.negative ? "-" : "";
    if (e < -5 || e >= 15) {
        out += digits[0];
        if (digits.size() > 1) out += '.' + digits.substr(1);
        out += 'E' + std::to_string(e);
    } else if (e >= 0) {
        const std::size_t intLen = static_cast<std::size_t>(e) + 1;
        if (digits.size() <= intLen) {
            out += digits + std::string(intLen - digits.size(), '0');
        } else {
            out += digits.substr(0, intLen) + '.' + digits.substr(intLen);
        }
    } else {
        out += "0." + std::string(static_cast<std::size_t>(-e - 1), '0') + digits;
    }
    return out;
}

inline long double RoundFloat(int decimals, long double x) {
    if (!std::isfinite(x)) return x;
    if (decimals <= 0) return std::round(x);
    const SignificantDigits sd = significantDigits(x);
    const long long keptWide = static_cast<long long>(sd.exponent) + 1 + decimals;
    if (keptWide >= static_cast<long long>(sd.digits.size())) {
        long double v = 0;
        const std::string text = sd.digits + "e" + std::to_string(sd.exponent - 14);
        std::from_chars(text.data(), text.data() + text.size(), v);
        return sd.negative ? -v : v;
    }
    const int kept = static_cast<int>(keptWide);
    std::string mantissa = kept > 0 ? sd.digits.substr(0, static_cast<std::size_t>(kept)) : std::string();
    const bool roundUp = kept >= 0 && sd.digits[static_cast<std::size_t>(kept)] >= '5';
    if (roundUp) {
        int i = static_cast<int>(mantissa.size()) - 1;
        while (i >= 0 && mantissa[static_cast<std::size_t>(i)] == '9') mantissa[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++mantissa[static_cast<std::size_t>(i)];
        } else {
            mantissa.insert(mantissa.begin(), '1');
        }
    }
    if (mantissa.find_first_not_of('0') == std::string::npos) return 0;
    long double v = 0;
    const std::string text = mantissa + "e-" + std::to_string(decimals);
    std::from_chars(text.data(), text.data() + text.size(), v);
    return sd.negative ? -v : v;
}

// Values of every kind a conversion can trip on, in turn: random magnitudes
// over the whole extended range, statistics and p-values of ordinary size,
// decimal halves at the 15th digit and at every rounding place (exact binary
// ties among them), powers of ten and their neighbours, tiny and huge ones,
// and the edge cases (denormals, the largest finite value, negative zero).
inline std::vector<long double> conversionSample(std::size_t count, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<long double> unit(0, 1);
    std::uniform_int_distribution<int> wideExponent(-4940, 4930), narrowExponent(-30, 30), kind(0, 7);
    std::uniform_int_distribution<int> places(0, 14);
    std::uniform_int_distribution<long long> digits(0, 999999999999999LL);
    using L = std::numeric_limits<long double>;
    std::vector<long double> v = {0.0L,
                                  -0.0L,
                                  L::min(),
                                  L::denorm_min(),
                                  L::max(),
                                  -L::max(),
                                  L::epsilon(),
                                  0.125L,
                                  -0.125L,
                                  1.005L,
                                  9.995L,
                                  0.00005L,
                                  0.000049999999L,
                                  1e15L,
                                  999999999999999.5L,
                                  1e-5L,
                                  9.9999999999999995e-6L,
                                  0.5L,
                                  2.5L,
                                  123456789012345.5L,
                                  1234567890123.125L,
                                  1e-13L,
                                  1e41L,
                                  0.1L,
                                  0.3L,
                                  2e-6L,
                                  1.5e20L};
    auto sign = [&] { return (rng() & 1) ? -1.0L : 1.0L; };
    while (v.size() < count) {
        long double x = 0;
        switch (kind(rng)) {
            case 0:  // anywhere in the extended range
                x = std::ldexp(unit(rng) + 0.5L, static_cast<int>(wideExponent(rng) * 3.3219280948873623L));
                break;
            case 1:  // ordinary statistics and p-values
            case 2: x = (unit(rng) + 1e-30L) * std::pow(10.0L, narrowExponent(rng) / 3); break;
            case 3: {  // a decimal half at some place: d…d5 · 10^k
                const long long d = digits(rng) / 10 * 10 + 5;
                x = static_cast<long double>(d) * std::pow(10.0L, -places(rng) - narrowExponent(rng) / 2);
                break;
            }
            case 4:  // a power of ten, or its neighbours one ulp away
                x = std::pow(10.0L, narrowExponent(rng));
                if (rng() & 1) x = std::nextafter(x, (rng() & 1) ? 0.0L : L::infinity());
                break;
            case 5:  // a binary fraction with few bits: exact decimal ties are common
                x = std::ldexp(static_cast<long double>(digits(rng) % 100000000), -static_cast<int>(rng() % 40));
                break;
            case 6:  // a double, as values read from text often are
                x = static_cast<double>(unit(rng) * std::pow(10.0L, narrowExponent(rng)));
                break;
            default:  // tiny or huge
                x = std::ldexp(unit(rng) + 0.5L, (rng() & 1) ? -16000 - static_cast<int>(rng() % 400)
                                                             : 16000 + static_cast<int>(rng() % 380));
                break;
        }
        v.push_back(sign() * x);
    }
    return v;
}

}  // namespace tallymere::reference
