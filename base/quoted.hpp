#pragma once
// How messages quote a text the user gave (a cell, a line, an argument).

#include <cstddef>
#include <string>
#include <string_view>

namespace tallymere {

// Characters of a quoted text that a message shows; a longer text is cut
// after them and "…" marks the cut.
inline constexpr std::size_t kQuotedChars = 50;

// The text in “”, as a message shows it. A short text of printable
// characters stands as it is. Control characters are written as escapes
// (\t, \n, \r, \x00 … \x1f, \x7f, and \u0080 … \u009f), a byte-order mark
// (U+FEFF, invisible) as \ufeff, and bytes that are
// not UTF-8 as \xNN, so a NUL or a line break cannot cut or split the
// message; after kQuotedChars characters of the text the rest is left out
// and "…" follows.
std::string quoteInput(std::string_view text);

// Length of the well-formed UTF-8 sequence at the start of `text` (1 to 4),
// or 0 when it does not start with one (an empty text, a stray byte, an
// overlong form, a surrogate, a code point above U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text);

// Whether the text holds a control character other than TAB, CR and LF (a
// byte below 0x20, or DEL): a line with one is binary data, not typed
// numbers, and the readers refuse it rather than take the byte for a blank.
bool hasControlCharacter(std::string_view text);

// What a message says after quoting such a line.
inline constexpr std::string_view kControlCharacterText =
    "含有控制字符（如\\x00），不是文本；请检查输入的是否为文本文件。";

}  // namespace tallymere
