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
// (\t, \n, \r, \x00 … \x1f, \x7f, and \u0080 … \u009f), and bytes that are
// not UTF-8 as \xNN, so a NUL or a line break cannot cut or split the
// message; after kQuotedChars characters of the text the rest is left out
// and "…" follows.
std::string quoteInput(std::string_view text);

// Length of the well-formed UTF-8 sequence at the start of `text` (1 to 4),
// or 0 when it does not start with one (an empty text, a stray byte, an
// overlong form, a surrogate, a code point above U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text);

}  // namespace tallymere
