#pragma once
// JSON output: one object per result, numbers as the report
// writes them (rounded by the decimal settings) but as JSON numbers.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere::report {

// A JSON string: quotes, backslashes and control characters escaped; bytes
// that are not UTF-8 become U+FFFD, so the output is always valid JSON.
std::string jsonString(std::string_view text);
// A number in the report's general format (15 significant digits, 2E-6),
// which is also a JSON number; null for an infinity or NaN.
std::string jsonNumber(long double x);
// A number, or null when there is none.
std::string jsonNumber(const std::optional<long double>& x);
// [item, …] of values already written as JSON.
std::string jsonArray(const std::vector<std::string>& items);
// [x, …] of numbers.
std::string jsonNumbers(std::initializer_list<long double> numbers);

// An object written member by member in the order of the calls.
class JsonObject {
public:
    // A member whose value is already JSON (a number, array, object, null).
    JsonObject& raw(std::string_view key, std::string_view json);
    JsonObject& number(std::string_view key, long double x) { return raw(key, jsonNumber(x)); }
    JsonObject& number(std::string_view key, const std::optional<long double>& x) { return raw(key, jsonNumber(x)); }
    JsonObject& integer(std::string_view key, long long x) { return raw(key, std::to_string(x)); }
    JsonObject& text(std::string_view key, std::string_view value) { return raw(key, jsonString(value)); }
    JsonObject& boolean(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
    JsonObject& null(std::string_view key) { return raw(key, "null"); }

    // The object, "{…}".
    std::string str() const { return "{" + members_ + "}"; }

private:
    std::string members_;
};

}  // namespace tallymere::report
