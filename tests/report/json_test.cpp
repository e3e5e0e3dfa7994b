#include "report/json.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tallymere::report {
namespace {

// What must be escaped is RFC 8259's rule (section 7): the quote, the
// backslash and every control character U+0000 to U+001F; nothing else.
TEST(JsonWriter, EscapesExactlyWhatJsonRequires) {
    struct Case {
        std::string text;
        const char* json;
        const char* guards;
    } cases[] = {
        {std::string("a\x1f"
                     "b"),
         "\"a\\u001fb\"", "the last control character"},
        {std::string("a\0b", 3), "\"a\\u0000b\"", "the first control character"},
        {"a b~", "\"a b~\"", "a blank and the printable characters after the control range are kept"},
        {"\"\\", "\"\\\"\\\\\"", "quote and backslash"},
        {"\xE5\x9B\x9B", "\"\xE5\x9B\x9B\"", "UTF-8 kept"},
    };
    for (const Case& c : cases) EXPECT_EQ(jsonString(c.text), c.json) << c.guards;
}

TEST(JsonWriter, NumbersThatJsonCannotHoldAreNull) {
    EXPECT_EQ(jsonNumber(std::numeric_limits<long double>::infinity()), "null");
    EXPECT_EQ(jsonNumber(-std::numeric_limits<long double>::infinity()), "null");
    EXPECT_EQ(jsonNumber(std::numeric_limits<long double>::quiet_NaN()), "null");
    EXPECT_EQ(jsonNumber(0.25L), "0.25");
    EXPECT_EQ(jsonNumber(std::optional<long double>()), "null");
}

}  // namespace
}  // namespace tallymere::report
