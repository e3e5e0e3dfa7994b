/*
 * Builds JSON text by appending to strings. Scalars are turned into literals first; jsonArray and
 * JsonObject::raw then join such pieces with commas and do not check them, so what they are given
 * must already be JSON.
 */
#include "report/json.hpp"

#include <cmath>

#include "base/numbers.hpp"
#include "base/quoted.hpp"

namespace tallymere::report {

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const char ch = text[i];
        const auto code = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
            ++i;
        } else if (code < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            // The code is below 0x20, so two hex digits after the fixed 00 are enough: a line
            // feed, 0x0A, ends in 000a.
            out += "\\u00";
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
            ++i;
        } else if (const std::size_t length = utf8SequenceLength(text.substr(i)); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\\ufffd";
            // Moves on by a single byte, so a valid sequence right after a bad byte is still
            // copied whole.
            ++i;
        }
    }
    return out + "\"";
}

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

JsonObject& JsonObject::raw(std::string_view key, std::string_view json) {
    // Each call appends at least a quoted key and a colon, so empty members_ means this is the
    // first member.
    if (!members_.empty()) members_ += ',';
    members_ += jsonString(key);
    members_ += ':';
    members_.append(json);
    return *this;
}

}  // namespace tallymere::report
