/*
 * Builds JSON by joining text: strings are escaped and quoted, numbers become literals or null,
 * and arrays and objects are put together from finished pieces. What is passed to jsonArray or
 * JsonObject::raw as a value goes in unchanged, so the caller must hand over valid JSON, while
 * keys are quoted here. Bytes that are not well-formed UTF-8 are replaced inside strings, so that
 * one bad input byte does not spoil the whole output.
 */
#include "cli/json.hpp"

#include <cmath>

#include "base/numbers.hpp"

namespace tallymere::cli {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    // Plain char may be signed, and a byte such as 0xE4 would then compare as negative and miss
    // every range below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its later bytes are read.
    if (i + length > text.size()) return 0;
    // Only the second byte can have a narrowed range: E0 80 80 fails here because 80 is below A0.
    // The bytes after it take the full 80 to BF.
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

}  // namespace

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    // The loop header does not advance i; each branch does so by the number of bytes it used.
    for (std::size_t i = 0; i < text.size();) {
        const char ch = text[i];
        const auto code = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
            ++i;
        } else if (code < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
            ++i;
        } else if (const std::size_t length = utf8Length(text, i); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Only one byte is skipped, so reading picks up again at the next valid character: E4
            // B8 followed by x gives two replacement characters and then x.
            out += "\\ufffd";
            ++i;
        }
    }
    return out + "\"";
}

// JSON has no literal for NaN or infinity, so both are written as null.
std::string jsonNumber(long double x) { return std::isfinite(x) ? formatNumber(x) : "null"; }

std::string jsonNumber(const std::optional<long double>& x) { return x ? jsonNumber(*x) : "null"; }

std::string jsonArray(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        out += items[i];
    }
    return out + "]";
}

std::string jsonNumbers(std::initializer_list<long double> numbers) {
    std::vector<std::string> items;
    for (long double x : numbers) items.push_back(jsonNumber(x));
    return jsonArray(items);
}

// The comma depends on whether a member is there already, so members keep the order of the calls.
// A key given twice is written twice.
JsonObject& JsonObject::raw(std::string_view key, std::string_view json) {
    if (!members_.empty()) members_ += ',';
    members_ += jsonString(key);
    members_ += ':';
    members_.append(json);
    return *this;
}

}  // namespace tallymere::cli
