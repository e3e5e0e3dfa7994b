/*
 * Checks how input text is put between “ and ” for a message: printable characters stand as they
 * are, control characters and bytes that are not UTF-8 become escapes, and text past 50 characters
 * ends in an ellipsis. One test calls quoteInput directly. The other looks for the same form in
 * the errors of parseNumber and parseInteger.
 */
#include "base/quoted.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/errors.hpp"
#include "base/numbers.hpp"

namespace tallymere {
namespace {

using namespace std::string_literals;

TEST(QuoteInput, PrintableTextStandsEscapesAndCuts) {
    const std::string fifty(50, '7');
    const std::string hanzi50 = [] {
        std::string s;
        for (int i = 0; i < 50; ++i) s += "数";
        return s;
    }();
    struct Case {
        std::string text, quoted;
        const char* guards;
    } cases[] = {
        {"abc", "“abc”", "printable text as it is"},
        {"", "“”", "empty text"},
        {" 1 000 体重\\x", "“ 1 000 体重\\x”", "blanks, Chinese and a backslash as they are"},
        {"1\t2\r\n", "“1\\t2\\r\\n”", "TAB and line ends as escapes"},
        {"a\0b"s, "“a\\x00b”", "a NUL no longer cuts the message"},
        {"\x1b[2J\x7f", "“\\x1b[2J\\x7f”", "terminal escapes and DEL"},
        {"\xC2\x85\xC2\xA0", "“\\u0085\xC2\xA0”", "C1 control escaped, no-break space kept"},
        {"\xff\xE4\xBD", "“\\xff\\xe4\\xbd”", "bytes that are not UTF-8, a cut sequence too"},
        {"\xED\xA0\x80", "“\\xed\\xa0\\x80”", "an encoded surrogate is not UTF-8"},
        {fifty, "“" + fifty + "”", "50 characters are not cut"},
        {fifty + "8", "“" + fifty + "…”", "the 51st is"},
        {hanzi50 + "字", "“" + hanzi50 + "…”", "characters, not bytes, are counted"},
        {std::string(60, '\0'),
         "“" +
             [] {
                 std::string s;
                 // A NUL is shown as four characters, so the expected text holds 200 between the
                 // quotes, although the limit is 50 characters of input.
                 for (int i = 0; i < 50; ++i) s += "\\x00";
                 return s;
             }() +
             "…”",
         "an escape counts as one character"},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteInput(c.text), c.quoted) << c.guards;
}

TEST(QuoteInput, ConversionMessagesOfHugeTextsStaySmall) {
    std::string huge(1 << 20, 'x');
    huge[10] = '\0';
    // The message is 86 bytes here: 49 x and the four-byte escape, nine bytes for the quotes and
    // the ellipsis, 24 for the Chinese words.
    EXPECT_THAT([&] { parseNumber(huge); },
                ::testing::ThrowsMessage<ConversionError>(::testing::AllOf(::testing::StartsWith("“xxxxxxxxxx\\x00xxx"),
                                                                           ::testing::EndsWith("x…”不是有效的数值。"),
                                                                           ::testing::SizeIs(::testing::Lt(200u)))));
    // Only the message is cut: text() must still hold the 1,048,576 bytes, the NUL included.
    EXPECT_THAT([&] { parseInteger(huge); },
                ::testing::Throws<ConversionError>(::testing::Property(&ConversionError::text, huge)));
}

}  // namespace
}  // namespace tallymere
