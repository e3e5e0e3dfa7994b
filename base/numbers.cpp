#include "base/numbers.hpp"

#include <charconv>
#include <climits>
#include <cmath>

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

SignificantDigits significantDigits(long double x) {
    char buf[64];
    // d.dddddddddddddde±x: the value correctly rounded to 15 significant digits.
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

std::string formatNumber(long double x) {
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
    if (x == 0) return "0";  // also for -0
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

bool readsAsNumber(std::string_view text, long double* value) {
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
    if (!readsAsNumber(text, &v))
        throw ConversionError(std::string(text), quoteInput(text) + "不是有效的数值。");
    return v;
}

int parseInteger(std::string_view text) {
    std::string buffer;
    const std::string_view s = trimmed(halfWidth(text, buffer));
    std::string_view body = s;
    if (!body.empty() && body.front() == '+') body.remove_prefix(1);
    const std::string_view unsignedPart = !body.empty() && body.front() == '-' && body.size() == s.size()
                                              ? body.substr(1)
                                              : body;
    int v = 0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    const bool ok = !unsignedPart.empty() && isDigit(unsignedPart.front()) && ec == std::errc() &&
                    ptr == body.data() + body.size();
    if (!ok) throw ConversionError(std::string(text), quoteInput(text) + "不是有效的整数。");
    return v;
}

}  // namespace tallymere
